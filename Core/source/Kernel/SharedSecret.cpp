/*
 * Derives the token for a two-second window as the MD5 digest of a prefix followed by an
 * underscore and the window's even start second in decimal. The prefix comes from the agent
 * parameters when a value of exactly SHARED_PREFIX_LENGTH characters is stored there, and
 * otherwise from the built-in words; it is fixed for the process on first use.
 */
#include "Kernel/SharedSecret.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "os/ByteOrder.h"
#include "platform/AgentParameters.h"
#include "utility/Md5.h"

namespace vq {

namespace {

// The built-in prefix, kept as two 32-bit numbers and laid down as their 8 little-endian bytes.
constexpr std::uint32_t BUILT_IN_PREFIX_WORDS[] = {0x23377156, 0x327A576B};

std::string builtInPrefix() {
    std::string prefix;
    for (std::uint32_t word : BUILT_IN_PREFIX_WORDS)
        os::appendLittleEndian(prefix, word);
    return prefix;
}

std::optional<std::string> configuredPrefix() {
    const std::optional<std::wstring> text = readAgentParameterSecret(SHARED_PREFIX_VALUE_NAME);
    if (!text || text->size() != SHARED_PREFIX_LENGTH) return std::nullopt;
    // Each wide character becomes one char by conversion.
    return std::string(text->begin(), text->end());
}

}  // namespace

const std::string& sharedCommandPrefix() {
    static const std::string prefix = configuredPrefix().value_or(builtInPrefix());
    return prefix;
}

std::array<std::uint8_t, 16> digestOfTimeWindow(std::int64_t seconds) {
    static_assert(Md5::DIGEST_SIZE == 16, "an MD5 digest");
    // Clearing the lowest bit pairs up the seconds: 1001 and 1000 both give 1000, so both calls
    // produce the same digest.
    const std::int64_t windowStart = seconds & ~std::int64_t{1};
    char digits[24];
    std::snprintf(digits, sizeof digits, "_%" PRId64, windowStart);
    const std::string text = sharedCommandPrefix() + digits;
    std::array<std::uint8_t, 16> digest{};
    Md5 md5;
    md5.update(text.data(), text.size());
    md5.final(digest.data());
    return digest;
}

}  // namespace vq
