#pragma once
// Where the session's desktop client plugs into the process's windows. Its reader thread hands
// what the desktop sends (another process's PostMessageW, mouse and key messages, the user's
// choices) to the windows of this process, and its connection joins the wait of the thread that
// pumps messages. The window room (oslayer/src/windows) serves these; they sit in the shared base
// so that the desktop's client, a room of its own, can reach them.
#include <functional>

#include "os/Windows.h"

namespace os::detail {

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

}  // namespace os::detail
