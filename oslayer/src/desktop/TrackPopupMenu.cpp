// TrackPopupMenu: a menu the session's desktop shows while the calling thread runs a nested loop.
#include <atomic>

#include "os/Errors.h"
#include "os/WindowResources.h"
#include "os/Windows.h"
#include "desktop/ShellAnswers.h"
#include "desktop/ShellLink.h"

namespace os {

namespace {

constexpr UINT KNOWN_FLAGS =
    TPM_RIGHTBUTTON | TPM_CENTERALIGN | TPM_RIGHTALIGN | TPM_VCENTERALIGN | TPM_BOTTOMALIGN | TPM_NONOTIFY | TPM_RETURNCMD;

// Windows tracks one menu at a time.
std::atomic<bool> tracking{false};

// Lays the menu tree out in preorder, with each item followed by its submenu's items one depth
// deeper. For example, an item A with submenu {B, C} followed by D gives depths 0, 1, 1, 0.
void flatten(const std::vector<MenuItemSnapshot>& items, std::uint8_t depth, std::vector<protocol::MenuEntry>& out) {
    for (const MenuItemSnapshot& item : items) {
        out.push_back(protocol::MenuEntry{depth, item.id, item.state, item.text});
        flatten(item.popup, static_cast<std::uint8_t>(depth + 1), out);
    }
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT*) {
    if ((flags & ~KNOWN_FLAGS) != 0 || reserved != 0) return fail(ERROR_INVALID_PARAMETER);
    MenuSnapshot snapshot;
    if (!describeMenu(menu, snapshot)) return FALSE;  // 1401, set by describeMenu
    if (!IsWindow(owner)) return fail(ERROR_INVALID_WINDOW_HANDLE);
    // exchange sets the flag and returns the old value, so a second caller on any thread fails
    // here. Every path after this line clears the flag before it returns.
    if (tracking.exchange(true)) return fail(ERROR_POPUP_ALREADY_ACTIVE);

    protocol::PopupMenuOpenRequest request;
    request.owner = reinterpret_cast<std::uintptr_t>(owner);
    request.x = x;
    request.y = y;
    request.flags = flags;
    flatten(snapshot.items, 0, request.items);
    detail::ShellAnswers& answers = detail::shellAnswers();
    detail::ShownRequest shown = request;
    // begin writes the token into the variant's copy of the request, so the token is read back
    // from that copy before sending.
    answers.begin(shown);
    request.token = std::get<protocol::PopupMenuOpenRequest>(shown).token;
    // When the desktop refuses or cannot be reached, the token is forgotten so that waiting() will
    // not offer this menu again on a new connection.
    if (const DWORD error = detail::shellCall(request); error != 0) {
        answers.cancel(request.token);
        tracking = false;
        return fail(error);
    }
    const std::optional<detail::ShellAnswer> answer = answers.wait(request.token);
    tracking = false;
    if (!answer) {
        // The thread's WM_QUIT ended the wait, so the desktop is told to close the menu it still
        // shows.
        detail::shellNotice(protocol::ShellCloseRequest{request.token});
        return fail(ERROR_CANCELLED);
    }
    const auto command = static_cast<UINT>(answer->value);
    // A command of 0 means no item was chosen: the call returns FALSE with last error 0.
    if (command == 0) return fail(0);
    if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(command);
    // Without TPM_RETURNCMD the chosen command reaches the owner as WM_COMMAND, and the call
    // returns TRUE.
    PostMessageW(owner, WM_COMMAND, command, 0);
    return TRUE;
}

}  // namespace os
