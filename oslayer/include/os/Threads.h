#pragma once
// Every thread the system starts is started here, with a name that says its role, so that the
// host's tools (ps -L, top -H, gdb, core dumps) tell the threads of a program apart.
//
// Threads the system's code starts through Win32 calls (CreateThread, as the window framework's
// thread objects do) are named "win32-thread"; their handles are waitable kernel objects.
#include <thread>
#include <utility>

#include "os/Types.h"

namespace os {

struct SECURITY_ATTRIBUTES;

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;

// Starts `start(parameter)` on a new thread and returns a handle to it (waitable: signalled when the
// thread has ended), with its id in `threadId` (may be null). With CREATE_SUSPENDED the thread waits
// until ResumeThread before it runs `start`. The thread runs whether or not its handle is still
// open; what it returns becomes its exit code. The stack size is left to the host; security
// attributes are accepted and not used; other flags fail with 87. Null with the last error when the
// host cannot start a thread (8).
HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD creationFlags, DWORD* threadId);

// Lets a thread made with CREATE_SUSPENDED run. Returns the suspend count before the call (1 for a
// suspended thread, 0 for one that runs), or 0xFFFFFFFF with last error 6 for a handle that is not
// a thread.
DWORD ResumeThread(HANDLE thread);

// STILL_ACTIVE (259, Processes.h) while the thread runs, then what it returned, or the code given
// to TerminateThread.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Gives up on a thread that does not answer. The host cannot end one thread of a process safely (it
// may hold a lock or be inside the C library), so the layer does what can be done honestly: the
// thread's handle is signalled at once, as for an ended thread, and its exit code becomes
// `exitCode`; the thread itself is left to run until its function returns, and what it returns then
// is dropped. The layer keeps what the thread needs of it alive until then; the caller must likewise
// not free what the thread's function still uses (it should keep such state in objects the thread
// shares, or tell the thread through them that it was given up on). A thread may not give itself up
// (87: it returns instead). Fails with 5 once the thread has ended, 6 for a handle that is not a
// thread.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);

namespace detail {
void nameCurrentThread(const char* name);
}

// Starts `function` on a new thread named `name` (at most 15 characters, the host's limit); throws
// std::system_error as std::thread does when no thread can be started.
template <std::size_t N, class Function>
std::thread startThread(const char (&name)[N], Function function) {
    static_assert(N <= 16, "a thread name has at most 15 characters");
    return std::thread([name, function = std::move(function)]() mutable {
        detail::nameCurrentThread(name);
        function();
    });
}

}  // namespace os
