#pragma once
// How much longer than on a quiet machine a test waits for what other processes and threads bring
// about. ctest gives every test the build's factor in KWZ_TEST_TIME_FACTOR (larger in the sanitizer
// builds, whose programs run several times slower); a busy or small machine sets a larger one when
// it configures the build. Only deadlines scale: a test never waits longer when things go well.
#include <chrono>
#include <cstdint>

namespace testsupport {

// The factor, a whole number of at least 1; 1 when the variable is missing or not such a number.
int timeFactor();

// A deadline that `quiet` would be on a quiet machine, scaled by the factor.
std::chrono::milliseconds scaledDeadline(std::chrono::milliseconds quiet);

// The same deadline in whole milliseconds, for the time-out of a Win32-style wait (a DWORD).
std::uint32_t scaledTimeoutMs(std::chrono::milliseconds quiet);

// A wait counted in polls of a fixed interval (a pipe's budget for its peer's bytes), `quiet` polls
// on a quiet machine, scaled by the factor.
std::uint32_t scaledPolls(std::uint32_t quiet);

}  // namespace testsupport
