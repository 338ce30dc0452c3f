#include "desktop/ShellLink.h"

#include <exception>
#include <mutex>

#include "os/Errors.h"
#include "os/Windows.h"
#include "base/DesktopEntry.h"
#include "desktop/DesktopLink.h"
#include "desktop/ShellAnswers.h"
#include "desktop/ShellIcons.h"

namespace os::detail {

namespace {

// A new desktop learns the process's icons, open boxes, menus and choosers again. What it has
// already (the request that made this connection) it refuses, which changes nothing, and so it
// refuses what it has already ended (the person answered that request before this copy came).
void showAgain() {
    for (protocol::NotifyIconRequest& icon : shellIcons().additions()) {
        // The icon of a window gone goes with the old desktop, as a restarted shell forgets it.
        if (!IsWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(icon.window)))) continue;
        icon.again = true;
        shellCall(icon);
    }
    for (const ShownRequest& shown : shellAnswers().waiting())
        std::visit([](const auto& request) { shellCall(request); }, shown);
}

template <class Request>
DWORD call(const Request& request) {
    static std::once_flag hooked;
    std::call_once(hooked, [] { DesktopLink::instance().addConnectHook(showAgain); });
    DesktopLink& link = DesktopLink::instance();
    if (!link.inMachine()) return RPC_S_SERVER_UNAVAILABLE;
    protocol::NoFields none;
    try {
        return link.call(request, none);
    } catch (const std::exception&) {
        return RPC_S_SERVER_UNAVAILABLE;
    }
}

}  // namespace

DWORD shellCall(const protocol::NotifyIconRequest& request) { return call(request); }
DWORD shellCall(const protocol::MessageBoxOpenRequest& request) { return call(request); }
DWORD shellCall(const protocol::PopupMenuOpenRequest& request) { return call(request); }
DWORD shellCall(const protocol::FileChooserOpenRequest& request) { return call(request); }

void shellNotice(protocol::ShellCloseRequest request) {
    DesktopLink::instance().notice(protocol::requestMessage(request), false);
}

void shellEventArrived(const protocol::ShellEvent& event) {
    switch (event.kind) {
        case protocol::ShellEvent::Kind::BoxAnswered:
        case protocol::ShellEvent::Kind::MenuEnded:
        case protocol::ShellEvent::Kind::ChooserEnded:
            shellAnswers().deliver(event.token, ShellAnswer{event.value, event.text});
            return;
        case protocol::ShellEvent::Kind::IconInput:
            setCursorPosition(POINT{event.x, event.y});
            postToWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(event.window)), event.message,
                         static_cast<WPARAM>(event.wParam), static_cast<LPARAM>(event.lParam));
            return;
    }
}

}  // namespace os::detail
