#include "framework/MessagePump.h"

#include "os/System.h"
#include "os/WinApp.h"
#include "os/Wnd.h"

namespace os::framework {

bool preTranslate(MSG& message) {
    for (HWND window = message.hwnd; window != nullptr;) {
        // The parent is taken first: a window may go while it looks at the message.
        const HWND parent = GetParent(window);
        CWnd* const object = CWnd::FromHandle(window);
        if (object != nullptr && object->PreTranslateMessage(&message)) return true;
        window = parent;
    }
    CWinApp* const application = AfxGetApp();
    return application != nullptr && application->m_nThreadID == GetCurrentThreadId() &&
           application->PreTranslateMessage(&message);
}

void pumpMessage(MSG& message) {
    if (preTranslate(message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace os::framework
