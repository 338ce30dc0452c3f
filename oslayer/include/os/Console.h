#pragma once
// Console control events of a program run from a terminal: Ctrl+C (SIGINT) is CTRL_C_EVENT,
// Ctrl+\ (SIGQUIT) stands for Ctrl+Break, and SIGTERM and SIGHUP for closing the console. Handlers
// run on a thread of their own, as on Windows, the last added first, until one returns TRUE; when
// none does, the process ends as the default handler ends it (exit code 0xC000013A as Windows gives,
// seen by the host as its low byte).
#include "os/Types.h"

namespace os {

constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;
constexpr DWORD CTRL_CLOSE_EVENT = 2;

using PHANDLER_ROUTINE = BOOL (*)(DWORD controlType);

// Adds (`add` TRUE) or removes a handler; a null handler is not offered (87).
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

}  // namespace os
