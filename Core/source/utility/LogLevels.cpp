/*
 * Names log levels and categories and decides which records pass a filter. Each name is keyed by
 * one 64-bit word with the category in the high half and the level in the low half, the packing
 * appendLogBitNames also uses for a record.
 */
#include "utility/LogLevels.h"

namespace vq {

namespace {

std::uint64_t wide(std::uint32_t level, std::uint32_t category) {
    // wide(1, 2) gives 0x0000000200000001.
    return (static_cast<std::uint64_t>(category) << 32) | level;
}

}  // namespace

const std::map<std::uint64_t, std::wstring>& LogLevelNames() {
    // Never destroyed: the logger thread names records until the very end of the process.
    static const auto* names = new std::map<std::uint64_t, std::wstring>{
        {wide(0x00000001, 0), L"INFO"},
        {wide(0x00000002, 0), L"WARNING"},
        {wide(0x00000004, 0), L"SEVERE"},
        {wide(0x00000008, 0), L"FINE"},
        {wide(0x00000010, 0), L"FINER"},
        {wide(0x00000020, 0), L"FINEST"},
        {wide(0x00000040, 0), L"ALWAYS"},
        {wide(0x00000007, 0), L"STANDARD"},
        {wide(0x0000003F, 0), L"ALL"},
        {wide(0, 0), L"NONE"},
        {wide(LOG_EVERY.level, LOG_EVERY.category), L"EVERY"},
        {wide(0xFFFFFF80, 0xFFFFFFFF), L"ALL_COMPONENTS"},
        {wide(0x00000080, 0), L"NODE"},
        {wide(0x00000100, 0), L"GRAPH"},
        {wide(0x00000200, 0), L"RESTORATION"},
        {wide(0x00000400, 0), L"REMOVAL"},
        {wide(0x00000800, 0), L"NORVANE"},
        {wide(0x00001000, 0), L"DETECTION"},
        {wide(0x00002000, 0), L"BLANK"},
        {wide(0x00004000, 0), L"EXECUTION_DATA_MANAGER"},
        {wide(0x00008000, 0), L"MIREL_INTERNAL_USE_ONLY"},
        {wide(0x00010000, 0), L"MALWARE"},
        {wide(0x00020000, 0), L"REMOVAL_REPORT"},
        {wide(0x00040000, 0), L"UPDATE_SERVICE"},
        {wide(0x00080000, 0), L"UI_COMM"},
        {wide(0x00100000, 0), L"PROFILE"},
        {wide(0x00200000, 0), L"RELATIONSHIP"},
        {wide(0x00400000, 0), L"TRACER_COMM"},
        {wide(0x00800000, 0), L"PERFMONITOR"},
        {wide(0x01000000, 0), L"MEMORY"},
        {wide(0x02000000, 0), L"CORRELATIONS"},
        {wide(0x04000000, 0), L"BE"},
        {wide(0x08000000, 0), L"LONG_PATH"},
        {wide(0x10000000, 0), L"EXT_EVENTS"},
    };
    return *names;
}

bool passesLogFilter(std::uint32_t level, std::uint32_t category, LogMask filter) {
    if (level & LOG_ALWAYS) return true;
    // A record with no category and no level bits outside LOG_HIGHEST_LEVEL_BIT passes on any
    // standard bit it shares with the filter; otherwise it goes on only when the filter enables
    // LOG_BLANK.
    const bool withoutCategory = (level & ~LOG_HIGHEST_LEVEL_BIT) == 0 && category == 0;
    if (withoutCategory) {
        if (level & filter.level & LOG_STANDARD) return true;
        if (!(filter.level & LOG_BLANK)) return false;
    }
    // Every level bit and every category bit of the record must also be set in the filter.
    return (level & ~filter.level) == 0 && (category & ~filter.category) == 0;
}

void appendLogBitNames(std::wstring& text, std::uint32_t level, std::uint32_t category) {
    const std::uint64_t record = wide(level, category);
    std::uint64_t remaining = record;
    // A zero record writes nothing, and key 0 (NONE) is skipped below.
    if (record == 0) return;
    bool first = true;
    // Keys come in ascending order; each entry whose bits all lie in the record is appended and
    // cleared from remaining. Level 5 gives INFO (remaining 4), skips WARNING, takes SEVERE
    // (remaining 0) and stops: "INFO|SEVERE".
    for (const auto& [bits, name] : LogLevelNames()) {
        if (bits == 0 || (record & bits) != bits) continue;
        if (!first) text += L'|';
        text += name;
        first = false;
        remaining ^= bits;
        if (remaining == 0) break;
    }
}

}  // namespace vq
