#pragma once
// SERVICE_STATUS and SERVICE_STATUS_PROCESS share their first seven fields: a service reports the
// one, the daemon keeps and sends the other.
#include "os/Services.h"

namespace os::detail {

template <class From, class To>
void copyServiceStatus(const From& from, To& to) {
    to.dwServiceType = from.dwServiceType;
    to.dwCurrentState = from.dwCurrentState;
    to.dwControlsAccepted = from.dwControlsAccepted;
    to.dwWin32ExitCode = from.dwWin32ExitCode;
    to.dwServiceSpecificExitCode = from.dwServiceSpecificExitCode;
    to.dwCheckPoint = from.dwCheckPoint;
    to.dwWaitHint = from.dwWaitHint;
}

}  // namespace os::detail
