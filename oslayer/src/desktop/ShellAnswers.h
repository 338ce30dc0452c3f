#pragma once
// The message boxes, popup menus and file choosers of the process that wait for the person's answer. The thread
// that shows one runs a nested message loop -- dispatching its posted messages and timers as its
// own loop would -- until the desktop's answer, taken on the desktop's connection, wakes it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "os/PlainMutex.h"
#include "os/ThreadSafety.h"
#include "os/Types.h"
#include "protocol/ShellRequests.h"

namespace os::detail {

using ShownRequest =
    std::variant<protocol::MessageBoxOpenRequest, protocol::PopupMenuOpenRequest, protocol::FileChooserOpenRequest>;

// What the person answered: a button, a command or a chooser's result, with a chosen file's path.
struct ShellAnswer {
    std::int64_t value = 0;
    std::wstring text;
};

class ShellAnswers {
public:
    // A new box or menu of the calling thread; the token it gets (written into `request`) names it
    // to the desktop. It is kept to be shown again on a new connection.
    void begin(ShownRequest& request);
    // The desktop's answer (any thread); the waiting thread wakes. An unknown token is dropped.
    void deliver(std::uint64_t token, ShellAnswer answer);
    // The thread's nested loop until the answer comes; nothing when the thread's WM_QUIT came first
    // (it is posted again for the loops around, and the token is forgotten).
    std::optional<ShellAnswer> wait(std::uint64_t token);
    // Forgets a token whose box or menu the desktop did not take.
    void cancel(std::uint64_t token);

    // The boxes and menus still waiting, to be shown again on a new connection.
    std::vector<ShownRequest> waiting() const;

private:
    struct Waiting {
        DWORD threadId = 0;
        ShownRequest request;
        std::optional<ShellAnswer> answer;
    };

    mutable PlainMutex lock_;
    std::map<std::uint64_t, Waiting> waiting_ GUARDED_BY(lock_);
    std::uint64_t nextToken_ GUARDED_BY(lock_) = 1;
};

ShellAnswers& shellAnswers();

// Waits for `token`'s answer as ShellAnswers::wait does, with `owner` taking no input meanwhile when it
// is an enabled window of the calling thread (its messages are still dispatched), as Windows does
// for a box or dialog that has an owner.
std::optional<ShellAnswer> waitWithOwnerDisabled(HWND owner, std::uint64_t token);

}  // namespace os::detail
