#pragma once
// Sleeping on futex words: a thread sleeps until one of several words changes, and whoever changes
// a word wakes the threads sleeping on it. A word in memory shared with other processes (a mapped
// file) is woken across the machine; a word of one process is woken within it only, which costs
// the host less.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "os/Types.h"

namespace os::detail {

using FutexWord = std::atomic<std::uint32_t>;
static_assert(sizeof(FutexWord) == sizeof(std::uint32_t) && FutexWord::is_always_lock_free,
              "the host sleeps on the word itself");

struct FutexWatch {
    const FutexWord* word = nullptr;
    std::uint32_t expected = 0;  // the sleep ends at once when the word holds another value
    bool shared = false;         // the word lies in memory shared with other processes
};

// Wakes every thread of the machine (`shared`) or of the process sleeping on `word`.
void wakeFutexSleepers(const FutexWord& word, bool shared);

// Sleeps until a word of `watches` is woken or holds another value than expected, or `until`
// passes (none: no limit). It may also end for no reason the caller can see (a signal), so the
// caller looks at its state again. Returns 0, or the Win32 code of the host's failure.
DWORD sleepOnFutexes(const std::vector<FutexWatch>& watches,
                     std::optional<std::chrono::steady_clock::time_point> until);

}  // namespace os::detail
