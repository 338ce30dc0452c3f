/*
 * Posts a private message to the frame with wParam zero; a null frame fails.
 */
#include "frame/FrameMessages.h"

namespace tray {

bool postToFrame(os::HWND frame, os::UINT message, os::LPARAM lParam) {
    return frame != nullptr && os::PostMessageW(frame, message, 0, lParam) != os::FALSE;
}

}  // namespace tray
