#pragma once
// The decimal number that names the tray program's user-interface channel.
#include <string>

namespace vq {

// The largest random part, the range of the C runtime the agent was built against (glibc's rand
// goes far higher).
constexpr int UNIQUE_ID_RANDOM_MAX = 32767;

// The current time in seconds since 1970 plus a random number from 0 to UNIQUE_ID_RANDOM_MAX, as
// signed decimal text. The first call of the process seeds the C library's generator from the
// calling thread's id, the time in milliseconds and the process id.
std::wstring generateUniqueId();

}  // namespace vq
