/*
 * Writes one line to standard error, prefixed with the program's short name; both notices share
 * one flag, so only the first notice of a process is ever written.
 */
#include "base/NoMachineNotice.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "foundation/WriteAll.h"

namespace os::detail {

namespace {

void noticeOnce(const std::string& text) {
    static std::atomic<bool> told{false};
    // The exchange checks and claims the flag in one step, so two threads that notice at once
    // still print one line.
    if (told.exchange(true)) return;
    const std::string line = std::string(program_invocation_short_name) + ": " + text + "\n";
    writeAll(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

void noticeMachineRootUnset() {
    noticeOnce("OSLAYER_ROOT is not set, so this program runs outside any machine and its calls that need one "
               "fail (oslayer-machine create DIR makes a machine, OSLAYER_ROOT=DIR names it)");
}

void noticeNoMachineAt(const std::string& root, const std::string& reason) {
    noticeOnce("OSLAYER_ROOT names " + root + ", which is no machine: " + reason +
               "; the calls that need one fail (oslayer-machine create DIR makes a machine)");
}

}  // namespace os::detail
