/*
 * Builds an id as the decimal text of the current time plus a random offset from std::rand. The
 * generator is seeded once per process.
 */
#include "utility/UniqueId.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "os/System.h"
#include "utility/Clock.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr std::uint32_t SEED_PART_MODULUS = 65536;

void seedOnce() {
    static std::once_flag seeded;
    std::call_once(seeded, [] {
        const std::uint32_t thread = os::GetCurrentThreadId() % SEED_PART_MODULUS;
        const std::uint32_t millis = static_cast<std::uint32_t>(currentTimeMillis() % SEED_PART_MODULUS);
        const std::uint32_t process = os::GetCurrentProcessId() % SEED_PART_MODULUS;
        // Each part is below 65536, so the seed is at most 65535 × 65535 + 65535 = 4294901760.
        // That fits in 32 bits.
        std::srand(thread * millis + process);
    });
}

}  // namespace

std::wstring generateUniqueId() {
    seedOnce();
    os::TimeB now{};
    os::ftime64(now);
    const std::int64_t randomPart = std::rand() % (UNIQUE_ID_RANDOM_MAX + 1);
    return toWString(static_cast<std::int64_t>(now.time) + randomPart);
}

}  // namespace vq
