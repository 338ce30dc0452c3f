#include "os/WinApp.h"

#include <atomic>
#include <stdexcept>

namespace os {

namespace {
std::atomic<CWinApp*> application{nullptr};
}

CWinApp::CWinApp() {
    CWinApp* none = nullptr;
    if (!application.compare_exchange_strong(none, this)) {
        throw std::logic_error("a process has one application object");
    }
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    application.compare_exchange_strong(self, nullptr);
}

CWinApp* AfxGetApp() { return application.load(); }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
    // A program that made no main window has nothing to wait for (a windowless helper).
    if (m_pMainWnd == nullptr) PostQuitMessage(0);
    return CWinThread::Run();
}

}  // namespace os
