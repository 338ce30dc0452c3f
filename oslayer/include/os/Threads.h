#pragma once
// Every thread the system starts is started here, with a name that says its role, so that the
// host's tools (ps -L, top -H, gdb, core dumps) tell the threads of a program apart.
#include <thread>
#include <utility>

namespace os {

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
