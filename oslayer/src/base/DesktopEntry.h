#pragma once
// Where the session's desktop client plugs into the process's windows, both ways.
//
// The window room (oslayer/src/windows) serves the first group: the desktop's client, a room of
// its own (oslayer/src/desktop), hands what the desktop and other processes send (their
// PostMessageW, the user's choices, "TaskbarCreated") to the windows of this process, and reads what
// it announces of them. The desktop room serves the second group: the windows tell it what the
// session must know. Both sit in the shared base so that neither room includes the other's headers.
#include <functional>
#include <string>
#include <vector>

#include "os/Windows.h"
#include "protocol/MessageCoding.h"

namespace os::detail {

// --- served by the window room ---

// Queues a message for `window` from any thread, as PostMessageW does, without touching the
// caller's last error; false when the window is gone (the message is dropped then).
bool postToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// While the calling thread waits for a message (GetMessageW), it also watches `fd`; when the fd
// becomes readable, `onReadable` runs on that thread, and the wait goes on unless it queued a
// message. One callback per fd; stopWatchingDuringMessageWait ends it.
void watchDuringMessageWait(int fd, std::function<void()> onReadable);
void stopWatchingDuringMessageWait(int fd);

// The cursor's position as the desktop last saw it; GetCursorPos and the messages posted from
// then on give it.
void setCursorPosition(POINT position);

// A top-level window as the session's desktop shows it.
struct TopLevelWindow {
    HWND handle = nullptr;
    std::wstring className;
    std::wstring title;
    RECT rect{};
    bool visible = false;
    // Whether its style asks for a title bar (WS_CAPTION); only then does the desktop draw one.
    bool caption = false;
};
// The window's description; false when `window` is no top-level window of the process.
bool describeTopLevelWindow(HWND window, TopLevelWindow& out);
// Every top-level window of the process, for announcing them again to a desktop that started again.
std::vector<TopLevelWindow> allTopLevelWindows();
// The windows registered for session notifications, for registering them again.
std::vector<HWND> sessionNotificationWindows();

// --- served by the desktop room ---

// A top-level window was made or its title, shown state or place changed (the desktop is told; the
// first such word starts the session's desktop when none runs). Never fails: a desktop that cannot
// be reached is told again once it can.
void topLevelWindowChanged(HWND window);
void topLevelWindowGone(HWND window);

// Posts to a window of another process of the session, straight to that process's window socket.
// 0, or 1400 (no such window), 5 (its process takes nothing from this account), 1816 (its queue is
// full) or 1159 (a message whose parameters would point into this process).
DWORD postToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers a window of the process with the desktop for session changes, or ends that: 0, or 1722
// when no desktop can be reached.
DWORD registerSessionWindow(HWND window);
DWORD unregisterSessionWindow(HWND window);

// True for a handle of another process (a top-level window of the session, perhaps).
bool isOtherProcessWindow(HWND window);

// For the other rooms that use the desktop (the notification area, message boxes, menus): a request
// of protocol/DesktopRequests.h and its reply's fields, on the process's one connection, which is
// made first (starting the desktop) when needed. Throws ServerUnavailable when no desktop can be
// reached.
DWORD callDesktop(const protocol::MessageWriter& request, protocol::MessageReader& reply);
// A notice; with `connectFirst` it connects first when needed. Never fails (see DesktopLink.h).
void noticeDesktop(const protocol::MessageWriter& notice, bool connectFirst);
// Runs `hook` after every new connection to a desktop (the first one too), with no lock held, so
// that what the process keeps on the desktop (its icons) is added again to a desktop that started
// again.
void addDesktopConnectHook(std::function<void()> hook);

}  // namespace os::detail
