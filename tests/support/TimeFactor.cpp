/*
 * Reads the factor once, from KWZ_TEST_TIME_FACTOR on the first call of timeFactor, and multiplies
 * deadlines and poll counts by it; a later change to the variable has no effect.
 */
#include "support/TimeFactor.h"

#include <cstdlib>
#include <string>

namespace testsupport {

namespace {

constexpr const char* TIME_FACTOR_VARIABLE = "KWZ_TEST_TIME_FACTOR";
constexpr int LARGEST_FACTOR = 100;

int readFactor() {
    const char* text = std::getenv(TIME_FACTOR_VARIABLE);
    if (text == nullptr) return 1;
    try {
        std::size_t used = 0;
        const int factor = std::stoi(text, &used);
        // The text counts only when stoi used all of it and the value lies in 1..100: "3" gives 3,
        // while "3x" (1 of 2 characters used), "0" and "101" give 1. Text that is not a number, or
        // is too large for an int, throws and ends in the catch.
        return used == std::string(text).size() && factor >= 1 && factor <= LARGEST_FACTOR ? factor : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

}  // namespace

int timeFactor() {
    static const int factor = readFactor();
    return factor;
}

std::chrono::milliseconds scaledDeadline(std::chrono::milliseconds quiet) { return quiet * timeFactor(); }

std::uint32_t scaledTimeoutMs(std::chrono::milliseconds quiet) {
    return static_cast<std::uint32_t>(scaledDeadline(quiet).count());
}

std::uint32_t scaledPolls(std::uint32_t quiet) { return quiet * static_cast<std::uint32_t>(timeFactor()); }

}  // namespace testsupport
