#pragma once
// Message maps of the window framework. A window class lists the messages it handles in a table of
// its own, and that table names its base class's table: a window searches its class's table first,
// then its base's, and so on up to CWnd; the first entry that matches handles the message, and a
// message no entry takes gets the window's default processing (CWnd::DefWindowProc). A class
// declares its table by overriding GetMessageMap:
//
//   const os::MessageMap* CHiddenFrame::GetMessageMap() const {
//       static const os::MessageMapEntry entries[] = {
//           os::onClose<&CHiddenFrame::OnClose>(),
//           os::onCommand<&CHiddenFrame::OnExit>(32772),
//           os::onRegisteredMessage<&CHiddenFrame::OnOpenMessage>(&openMessage),
//           os::onMessage<&CHiddenFrame::OnRebootRequired>(WM_USER + 1),
//       };
//       static const os::MessageMap map(CFrameWnd::GetMessageMap(), entries);
//       return &map;
//   }
//
// A handler that wants the default processing as well calls its base class's handler (CWnd's
// handlers call Default()). A handler may delete its window object (a self-deleting dialog does so
// on WM_CLOSE): nothing of the object is touched after a handler returns.
#include <cstddef>

#include "os/Windows.h"

namespace os {

class CWnd;

struct MessageMapEntry {
    UINT message = 0;                         // the message; 0 for a registered message
    UINT commandId = 0;                       // WM_COMMAND entries: the command (low word of wParam)
    const UINT* registeredMessage = nullptr;  // a registered message: where its number is kept
    LRESULT (*handle)(CWnd& window, WPARAM wParam, LPARAM lParam) = nullptr;

    bool matches(UINT message, WPARAM wParam) const;
};

class MessageMap {
public:
    template <std::size_t N>
    MessageMap(const MessageMap* base, const MessageMapEntry (&entries)[N])
        : base_(base), begin_(entries), end_(entries + N) {}
    // A class whose own table is empty (CWnd's).
    explicit MessageMap(const MessageMap* base) : base_(base) {}

    // The first entry for the message in this table or, failing that, in its bases'; null when none.
    const MessageMapEntry* find(UINT message, WPARAM wParam) const;

private:
    const MessageMap* base_;
    const MessageMapEntry* begin_ = nullptr;
    const MessageMapEntry* end_ = nullptr;
};

namespace detail {
template <class Member>
struct HandlerClass;
template <class T, class R, class... Arguments>
struct HandlerClass<R (T::*)(Arguments...)> {
    using type = T;
};
// The window class a handler belongs to; a map's entries are reached only through windows of it.
template <auto Handler>
using HandlerClassOf = typename HandlerClass<decltype(Handler)>::type;
template <auto Handler>
auto& windowOf(CWnd& window) {
    return static_cast<HandlerClassOf<Handler>&>(window);
}
CWnd* windowFromHandle(HWND window);
}  // namespace detail

// WM_CREATE: int OnCreate(CREATESTRUCTW*); -1 refuses the window, 0 accepts it.
template <auto Handler>
MessageMapEntry onCreate() {
    return {WM_CREATE, 0, nullptr, [](CWnd& window, WPARAM, LPARAM lParam) -> LRESULT {
                return (detail::windowOf<Handler>(window).*Handler)(reinterpret_cast<CREATESTRUCTW*>(lParam));
            }};
}

// WM_CLOSE: void OnClose().
template <auto Handler>
MessageMapEntry onClose() {
    return {WM_CLOSE, 0, nullptr, [](CWnd& window, WPARAM, LPARAM) -> LRESULT {
                (detail::windowOf<Handler>(window).*Handler)();
                return 0;
            }};
}

// WM_TIMER: void OnTimer(UINT_PTR timerId).
template <auto Handler>
MessageMapEntry onTimer() {
    return {WM_TIMER, 0, nullptr, [](CWnd& window, WPARAM wParam, LPARAM) -> LRESULT {
                (detail::windowOf<Handler>(window).*Handler)(static_cast<UINT_PTR>(wParam));
                return 0;
            }};
}

// WM_ACTIVATE: void OnActivate(UINT state, CWnd* other, BOOL minimized); `other` is the window
// losing or gaining activation when it is a framework window of this process, else null.
template <auto Handler>
MessageMapEntry onActivate() {
    return {WM_ACTIVATE, 0, nullptr, [](CWnd& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (detail::windowOf<Handler>(window).*Handler)(LOWORD(wParam),
                                                             detail::windowFromHandle(reinterpret_cast<HWND>(lParam)),
                                                             HIWORD(wParam) != 0);
                return 0;
            }};
}

// WM_SETTINGCHANGE: void OnSettingChange(UINT flags, LPCWSTR section).
template <auto Handler>
MessageMapEntry onSettingChange() {
    return {WM_SETTINGCHANGE, 0, nullptr, [](CWnd& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (detail::windowOf<Handler>(window).*Handler)(static_cast<UINT>(wParam),
                                                             reinterpret_cast<LPCWSTR>(lParam));
                return 0;
            }};
}

// WM_COMMAND of one command (a menu item, a button, IDOK or IDCANCEL): void OnCommand().
template <auto Handler>
MessageMapEntry onCommand(UINT commandId) {
    return {WM_COMMAND, commandId, nullptr, [](CWnd& window, WPARAM, LPARAM) -> LRESULT {
                (detail::windowOf<Handler>(window).*Handler)();
                return 0;
            }};
}

// Any message by its number (WM_USER + n and the like): LRESULT OnMessage(WPARAM, LPARAM).
template <auto Handler>
MessageMapEntry onMessage(UINT message) {
    return {message, 0, nullptr, [](CWnd& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
                return (detail::windowOf<Handler>(window).*Handler)(wParam, lParam);
            }};
}

// A registered message (RegisterWindowMessageW), whose number is known only at run time: the entry
// reads it from `number` each time it is searched; while it is 0 (not registered) the entry matches
// nothing. The table is static, so `number` must outlive every window of the class: a static, not a
// member of an object that may go. LRESULT OnMessage(WPARAM, LPARAM).
template <auto Handler>
MessageMapEntry onRegisteredMessage(const UINT* number) {
    return {0, 0, number, [](CWnd& window, WPARAM wParam, LPARAM lParam) -> LRESULT {
                return (detail::windowOf<Handler>(window).*Handler)(wParam, lParam);
            }};
}

}  // namespace os
