#pragma once
// The window framework's threads. A CWinThread stands for one thread: the application's own (CWinApp,
// os/WinApp.h) or a worker that AfxBeginThread starts to run one function.
//
// A worker's object goes with its thread: when the function returns, the thread deletes its object
// (and so closes m_hThread) unless m_bAutoDelete was cleared. Code that waits on m_hThread after the
// thread may have ended therefore starts the thread suspended, clears m_bAutoDelete, resumes it, and
// deletes the object itself after the wait.
#include "os/Sync.h"
#include "os/System.h"
#include "os/Threads.h"
#include "os/Windows.h"

namespace os {

class CWnd;

using AFX_THREADPROC = UINT (*)(void* parameter);

// The one priority offered: threads run at the host's normal priority.
constexpr int THREAD_PRIORITY_NORMAL = 0;

class CWinThread {
public:
    // A worker that runs `procedure(parameter)`; CreateThread starts it.
    CWinThread(AFX_THREADPROC procedure, void* parameter);
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts the thread (with CREATE_SUSPENDED it waits for ResumeThread). FALSE with the last error
    // when it does not start: 87 for other flags, else CreateThread's failure.
    BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0, SECURITY_ATTRIBUTES* security = nullptr);
    // Lets a thread started suspended run; the suspend count before (1 or 0), 0xFFFFFFFF on failure.
    DWORD ResumeThread();

    // The thread's handle (waitable: signalled when the thread has ended) and id; owned by the object.
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    // Whether the thread deletes the object when its function returns.
    BOOL m_bAutoDelete = TRUE;
    // The thread's main window: when it goes, the thread's message loop ends.
    CWnd* m_pMainWnd = nullptr;

    AFX_THREADPROC m_pfnThreadProc = nullptr;
    void* m_pThreadParams = nullptr;

    virtual BOOL InitInstance();
    // Runs the thread's message loop until WM_QUIT, then ExitInstance; its result is the thread's.
    virtual int Run();
    // The last step of a message's pre-translation, after its window and that window's parents.
    virtual BOOL PreTranslateMessage(MSG* message);
    // The exit code: the wParam of the WM_QUIT that ended the message loop (0 without one).
    virtual int ExitInstance();

protected:
    // The application's own thread (CWinApp): the calling thread, whose handle it does not keep.
    CWinThread();

private:
    static DWORD threadStart(void* thread);

    UniqueKernelHandle thread_;
    MSG m_msgCur{};
};

// Starts a worker thread running `procedure(parameter)` and returns its object; null with the last
// error when the thread cannot start: 87 for a null procedure, a priority other than
// THREAD_PRIORITY_NORMAL or flags other than CREATE_SUSPENDED, else CreateThread's failure (8 when
// the host starts no thread). Without CREATE_SUSPENDED and with m_bAutoDelete the object may be
// gone already when the call returns (see above).
CWinThread* AfxBeginThread(AFX_THREADPROC procedure, void* parameter, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, SECURITY_ATTRIBUTES* security = nullptr);

}  // namespace os
