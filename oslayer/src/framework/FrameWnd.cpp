#include "os/FrameWnd.h"

#include "os/Errors.h"

namespace os {

BOOL CFrameWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                       LPCWSTR menuName, DWORD exStyle) {
    if (menuName != nullptr) {
        PostNcDestroy();
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The default rectangle leaves position and size to the layer; its width and height are not
    // differences of corners.
    const bool placedByLayer = rect.left == CW_USEDEFAULT;
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top,
                    placedByLayer ? CW_USEDEFAULT : rect.right - rect.left,
                    placedByLayer ? CW_USEDEFAULT : rect.bottom - rect.top,
                    parent != nullptr ? parent->m_hWnd : nullptr, nullptr);
}

void CFrameWnd::PostNcDestroy() { delete this; }

}  // namespace os
