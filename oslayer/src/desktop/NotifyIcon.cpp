// Shell_NotifyIconW: the process's icons in the session's notification area.
#include <cwchar>
#include <string>

#include "os/Errors.h"
#include "os/Shell.h"
#include "os/WindowResources.h"
#include "os/WindowsTesting.h"
#include "base/FailureCountdown.h"
#include "desktop/ShellIcons.h"
#include "desktop/ShellLink.h"

namespace os {

namespace {

// Armed by failNextNotifyIcons; when takeOne reports a failure due, Shell_NotifyIconW returns
// FALSE with last error 0 before any argument is checked.
detail::FailureCountdown notifyIconFailures;

// A flag outside these fails the call with ERROR_INVALID_PARAMETER for every message, NIM_DELETE
// included, since the check comes before the message is looked at.
constexpr UINT KNOWN_FLAGS = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_STATE | NIF_INFO;

// A text array's characters up to its terminator, or all but its last when it has none.
template <std::size_t N>
std::wstring arrayText(const WCHAR (&text)[N]) {
    return std::wstring(text, wcsnlen(text, N - 1));
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

void failNextNotifyIcons(int count) { notifyIconFailures.arm(count); }

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    if (notifyIconFailures.takeOne()) return fail(0);
    // Two structure sizes are accepted, the V2 size and the full one; any other size, a null
    // pointer or a message above NIM_DELETE is refused.
    if (data == nullptr || (data->cbSize != NOTIFYICONDATAW_V2_SIZE && data->cbSize != sizeof(NOTIFYICONDATAW)) ||
        message > NIM_DELETE || (data->uFlags & ~KNOWN_FLAGS) != 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // The window is checked for deletes too, so an icon cannot be removed once its window no
    // longer passes IsWindow.
    if (!IsWindow(data->hWnd)) return fail(ERROR_INVALID_WINDOW_HANDLE);

    protocol::NotifyIconRequest request;
    request.message = message;
    request.window = reinterpret_cast<std::uintptr_t>(data->hWnd);
    request.id = data->uID;
    // A delete sends only message, window and id; flags, texts, state and image keep their
    // defaults.
    if (message != NIM_DELETE) {
        request.flags = data->uFlags;
        request.callbackMessage = data->uCallbackMessage;
        if ((data->uFlags & NIF_TIP) != 0) request.tooltip = arrayText(data->szTip);
        request.state = data->dwState;
        request.stateMask = data->dwStateMask;
        if ((data->uFlags & NIF_INFO) != 0) {
            // Balloon kinds above NIIF_ERROR are refused before anything is sent.
            if (data->dwInfoFlags > NIIF_ERROR) return fail(ERROR_INVALID_PARAMETER);
            request.balloonText = arrayText(data->szInfo);
            request.balloonTitle = arrayText(data->szInfoTitle);
            request.balloonKind = data->dwInfoFlags;
            request.balloonTimeoutMs = data->uTimeout;
        }
        // A null icon shows none, as the shell shows an empty place.
        if ((data->uFlags & NIF_ICON) != 0 && data->hIcon != nullptr) {
            IconSnapshot icon;
            // A handle describeIcon cannot read fails the call; png tells the format of the copied
            // bytes.
            if (!describeIcon(data->hIcon, icon)) return fail(ERROR_INVALID_PARAMETER);
            request.image.assign(icon.bytes.begin(), icon.bytes.end());
            request.imagePng = icon.png;
        }
    }
    if (const DWORD error = detail::shellCall(request); error != 0) return fail(error);
    // Only a request the desktop accepted reaches shellIcons.
    detail::shellIcons().applied(request);
    return TRUE;
}

}  // namespace os
