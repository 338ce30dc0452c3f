// The program's entry as the window framework runs it.
#include "os/Text.h"
#include "os/WinApp.h"
#include "os/Wnd.h"

namespace os {

int AfxWinMain(int argc, char** argv) {
    CWinApp* const application = AfxGetApp();
    // -1 when no application object was constructed.
    if (application == nullptr) return -1;
    application->arguments_.clear();
    // argv[0] is kept; ParseCommandLine starts at index 1.
    for (int i = 0; i < argc; ++i) application->arguments_.push_back(utf8ToWide(argv[i]));
    if (!application->InitInstance()) {
        // When InitInstance fails, any main window it made is destroyed and ExitInstance gives the
        // exit code.
        if (application->m_pMainWnd != nullptr) application->m_pMainWnd->DestroyWindow();
        return application->ExitInstance();
    }
    return application->Run();
}

}  // namespace os
