// MessageBoxW: a box the session's desktop shows while the calling thread runs a nested loop.
#include "os/Errors.h"
#include "os/System.h"
#include "os/Windows.h"
#include "base/DesktopEntry.h"
#include "desktop/ShellAnswers.h"
#include "desktop/ShellLink.h"

namespace os {

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    protocol::MessageBoxStyle style;
    if (!protocol::readMessageBoxStyle(type, style)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // An owner of another process is only named to the desktop; one of this process must exist.
    if (owner != nullptr && !IsWindow(owner) && !detail::isOtherProcessWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    protocol::MessageBoxOpenRequest request;
    request.owner = reinterpret_cast<std::uintptr_t>(owner);
    request.caption = caption != nullptr ? caption : L"Error";
    request.text = text != nullptr ? text : L"";
    request.type = type;
    detail::ShellAnswers& answers = detail::shellAnswers();
    detail::ShownRequest shown = request;
    answers.begin(shown);
    request.token = std::get<protocol::MessageBoxOpenRequest>(shown).token;
    if (const DWORD error = detail::shellCall(request); error != 0) {
        answers.cancel(request.token);
        SetLastError(error);
        return 0;
    }
    const std::optional<detail::ShellAnswer> answer = detail::waitWithOwnerDisabled(owner, request.token);
    if (!answer) {
        detail::shellNotice(protocol::ShellCloseRequest{request.token});
        SetLastError(ERROR_CANCELLED);
        return 0;
    }
    return static_cast<int>(answer->value);
}

}  // namespace os
