#pragma once
// Levels and categories of log records. A record carries a 64-bit mask as two 32-bit words: bits 0
// to 6 of word 0 are levels, its bits 7 to 31 and all of word 1 are categories. The call sites and
// the record call word 0 the level word and word 1 the category word, although word 0 also holds
// the first 25 category bits. The logger's filter is a mask of the same form.
#include <cstdint>
#include <map>
#include <string>

namespace vq {

constexpr std::uint32_t LOG_INFO = 0x00000001;
constexpr std::uint32_t LOG_WARNING = 0x00000002;
constexpr std::uint32_t LOG_SEVERE = 0x00000004;
constexpr std::uint32_t LOG_FINE = 0x00000008;
constexpr std::uint32_t LOG_FINER = 0x00000010;
constexpr std::uint32_t LOG_FINEST = 0x00000020;
constexpr std::uint32_t LOG_ALWAYS = 0x00000040;  // passes every filter
constexpr std::uint32_t LOG_STANDARD = 0x00000007;  // INFO, WARNING and SEVERE
constexpr std::uint32_t LOG_HIGHEST_LEVEL_BIT = 0x0000007F;
// In a filter, BLANK also lets records without category be judged bit by bit.
constexpr std::uint32_t LOG_BLANK = 0x00002000;
constexpr std::uint32_t LOG_UI_COMM = 0x00080000;
// While enabled, paths written into log texts are not shortened.
constexpr std::uint32_t LOG_LONG_PATH = 0x08000000;

// A filter mask or a record's mask.
struct LogMask {
    std::uint32_t level;     // word 0
    std::uint32_t category;  // word 1
};

// The logger's fixed filter: STANDARD together with ALL_COMPONENTS.
constexpr LogMask LOG_STANDARD_ALL_COMPONENTS{0xFFFFFF87, 0xFFFFFFFF};
// Every level and category except MIREL_INTERNAL_USE_ONLY, RELATIONSHIP, PERFMONITOR, BE and LONG_PATH.
constexpr LogMask LOG_EVERY{0xF35F7FFF, 0xFFFFFFFF};

// The name of every named mask, ordered by the 64-bit value with the category word as its high half.
const std::map<std::uint64_t, std::wstring>& LogLevelNames();

// Whether a record with these words passes the filter.
bool passesLogFilter(std::uint32_t level, std::uint32_t category, LogMask filter);

// Appends the names of a record's bits joined by "|" ("WARNING|UI_COMM"); nothing for a record
// without bits. The table is walked in ascending order; a name matches when all its bits are in
// the record, and its bits are then toggled in what remains to be named, until nothing remains.
void appendLogBitNames(std::wstring& text, std::uint32_t level, std::uint32_t category);

}  // namespace vq
