#pragma once
// What the watcher tells the service control manager and the event log. The pipe server reports
// each start-up step through these; in debug mode (a console run) nothing is reported and every
// report succeeds.
#include <string>

#include "os/Services.h"
#include "os/Types.h"

namespace watcher {

void setDebugMode();
// The handle the control handler's registration gave; reports go through it.
void setStatusHandle(os::SERVICE_STATUS_HANDLE handle);

// Reports the state with the exit code and wait hint. Pending states count the check point up;
// running and stopped report 0. No control is ever accepted. A failed report leaves a
// "SetServiceStatus" event. True when the report succeeded.
bool reportStatusToScm(os::DWORD state, os::DWORD exitCode, os::DWORD waitHint);
// Reports the state last reported again, as the answer to any control.
void reportCurrentStatus();

// Records the thread's last error and writes it with the message as an error event of the source
// "SimpleService".
void reportEventLogError(const std::wstring& message);
// The error recorded by the last reportEventLogError; 0 when there was none.
os::DWORD lastReportedError();

}  // namespace watcher
