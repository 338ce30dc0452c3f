#pragma once
// The window framework's frame: a top-level window that lives as long as its window. A frame is a
// heap object: when its window goes (destroyed, or refused at creation) it deletes itself, so the
// code that made it never deletes it after Create.
#include "os/Wnd.h"

namespace os {

class CFrameWnd : public CWnd {
public:
    // Position and size left to the layer (CW_USEDEFAULT).
    static constexpr RECT rectDefault{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

    // Creates the frame's window (WM_CREATE reaches OnCreate). Menus are not offered: `menuName` must
    // be null (87). FALSE when the window is not made; the frame has then deleted itself.
    BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* parent = nullptr, LPCWSTR menuName = nullptr,
                DWORD exStyle = 0);

protected:
    void PostNcDestroy() override;
};

}  // namespace os
