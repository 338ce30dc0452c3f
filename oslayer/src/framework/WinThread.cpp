#include "os/WinThread.h"

#include "framework/MessagePump.h"

namespace os {

CWinThread::CWinThread(AFX_THREADPROC procedure, void* parameter)
    : m_pfnThreadProc(procedure), m_pThreadParams(parameter) {}

CWinThread::CWinThread() : m_nThreadID(GetCurrentThreadId()) {}

CWinThread::~CWinThread() = default;

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() {
    for (;;) {
        // 0 is WM_QUIT; -1, a bad window filter, cannot come of a loop over all the thread's windows.
        if (GetMessageW(&m_msgCur, nullptr, 0, 0) <= 0) break;
        framework::pumpMessage(m_msgCur);
    }
    return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG*) { return FALSE; }

int CWinThread::ExitInstance() { return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0; }

}  // namespace os
