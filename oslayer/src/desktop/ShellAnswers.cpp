#include "desktop/ShellAnswers.h"

#include "os/System.h"
#include "os/Windows.h"

namespace os::detail {

void ShellAnswers::begin(ShownRequest& request) {
    // The answer wakes the thread by a post to its queue; a thread that shows its first box before
    // any window or message call has none yet, and an answer that came before its loop made one
    // would be lost, leaving the thread waiting for ever. A peek makes the queue, as on Windows.
    MSG none{};
    PeekMessageW(&none, nullptr, 0, 0, PM_NOREMOVE);
    PlainLock hold(lock_);
    const std::uint64_t token = nextToken_++;
    std::visit([token](auto& shown) { shown.token = token; }, request);
    waiting_[token] = Waiting{GetCurrentThreadId(), request, std::nullopt};
}

void ShellAnswers::deliver(std::uint64_t token, ShellAnswer answer) {
    PlainLock hold(lock_);
    const auto found = waiting_.find(token);
    if (found == waiting_.end() || found->second.answer) return;
    found->second.answer = std::move(answer);
    // A message with no window wakes the thread's loop; dispatching it does nothing.
    PostThreadMessageW(found->second.threadId, WM_NULL, 0, 0);
}

std::optional<ShellAnswer> ShellAnswers::wait(std::uint64_t token) {
    MSG message{};
    for (;;) {
        {
            PlainLock hold(lock_);
            const auto found = waiting_.find(token);
            if (found->second.answer) {
                ShellAnswer answer = std::move(*found->second.answer);
                waiting_.erase(found);
                return answer;
            }
        }
        const BOOL received = GetMessageW(&message, nullptr, 0, 0);
        if (received == 0) {
            // The thread is ending its loops: this one ends, and the loops around it see the quit too.
            cancel(token);
            PostQuitMessage(static_cast<int>(message.wParam));
            return std::nullopt;
        }
        if (received > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void ShellAnswers::cancel(std::uint64_t token) {
    PlainLock hold(lock_);
    waiting_.erase(token);
}

std::vector<ShownRequest> ShellAnswers::waiting() const {
    PlainLock hold(lock_);
    std::vector<ShownRequest> shown;
    for (const auto& entry : waiting_)
        if (!entry.second.answer) shown.push_back(entry.second.request);
    return shown;
}

ShellAnswers& shellAnswers() {
    static ShellAnswers answers;
    return answers;
}

std::optional<ShellAnswer> waitWithOwnerDisabled(HWND owner, std::uint64_t token) {
    const bool disableOwner = owner != nullptr && IsWindow(owner) &&
                              GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId() && IsWindowEnabled(owner);
    if (disableOwner) EnableWindow(owner, FALSE);
    std::optional<ShellAnswer> answer = shellAnswers().wait(token);
    if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    return answer;
}

}  // namespace os::detail
