#pragma once
// The framework objects attached to the process's windows, by window handle. Windows of every thread
// are here (CWnd::FromHandle answers for any of them); only a window's own thread attaches and
// detaches its object.
#include <unordered_map>

#include "os/PlainMutex.h"
#include "os/Wnd.h"

namespace os::framework {

class WindowObjects {
public:
    static WindowObjects& ofProcess();

    void attach(HWND window, CWnd& object);
    void detach(HWND window);
    CWnd* find(HWND window);

private:
    PlainMutex lock_;
    std::unordered_map<HWND, CWnd*> objects_ GUARDED_BY(lock_);
};

}  // namespace os::framework
