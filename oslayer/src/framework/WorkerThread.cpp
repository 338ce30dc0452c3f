// Worker threads: a CWinThread that runs one function on a thread of its own.
#include <memory>

#include "os/Errors.h"
#include "os/WinThread.h"

namespace os {

BOOL CWinThread::CreateThread(DWORD createFlags, UINT stackSize, SECURITY_ATTRIBUTES* security) {
    if ((createFlags & ~CREATE_SUSPENDED) != 0 || m_pfnThreadProc == nullptr || thread_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The thread waits until the object knows its handle and id: a thread that ended at once would
    // otherwise delete the object before they are stored.
    DWORD threadId = 0;
    const HANDLE handle = os::CreateThread(security, stackSize, &CWinThread::threadStart, this, CREATE_SUSPENDED,
                                           &threadId);
    if (handle == nullptr) return FALSE;
    thread_.reset(handle);
    m_hThread = handle;
    m_nThreadID = threadId;
    // Once resumed, the thread may delete this object: nothing of it is touched afterwards.
    if ((createFlags & CREATE_SUSPENDED) == 0) os::ResumeThread(handle);
    return TRUE;
}

DWORD CWinThread::ResumeThread() {
    if (!thread_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFF;
    }
    return os::ResumeThread(thread_.get());
}

DWORD CWinThread::threadStart(void* parameter) {
    CWinThread* const thread = static_cast<CWinThread*>(parameter);
    const UINT exitCode = thread->m_pfnThreadProc(thread->m_pThreadParams);
    if (thread->m_bAutoDelete) delete thread;
    return exitCode;
}

CWinThread* AfxBeginThread(AFX_THREADPROC procedure, void* parameter, int priority, UINT stackSize,
                           DWORD createFlags, SECURITY_ATTRIBUTES* security) {
    if (procedure == nullptr || priority != THREAD_PRIORITY_NORMAL || (createFlags & ~CREATE_SUSPENDED) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_unique<CWinThread>(procedure, parameter);
    if (!thread->CreateThread(createFlags, stackSize, security)) return nullptr;
    return thread.release();
}

}  // namespace os
