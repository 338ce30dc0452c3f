#pragma once
// Console control events of a program run from a terminal: Ctrl+C (SIGINT) is CTRL_C_EVENT,
// Ctrl+\ (SIGQUIT) stands for Ctrl+Break, and SIGTERM and SIGHUP for closing the console. Handlers
// run on a thread of their own, as on Windows, the last added first, until one returns TRUE; when
// none does, the process ends as the default handler ends it (exit code 0xC000013A as Windows gives,
// seen by the host as its low byte).
#include <string>

#include "os/Types.h"

namespace os {

constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;
constexpr DWORD CTRL_CLOSE_EVENT = 2;

using PHANDLER_ROUTINE = BOOL (*)(DWORD controlType);

// Adds (`add` TRUE) or removes a handler; a null handler is not offered (87).
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

// The console itself is the terminal the process was started from, apart from its standard
// streams, which may be redirected; a process without a terminal has none.

// Writes the text to the console, as the C runtime's _cputws does; -1 when the process has none.
int _cputws(LPCWSTR text);

// Reads one line from standard input, without its line end ("\n", or "\r\n" as text mode reads
// it). FALSE when the input ended before any character, `line` then being empty. With `hideEcho`
// and a terminal as standard input, the typed characters are not shown; the line end that the
// terminal would have shown is written to the console instead.
BOOL ReadStandardInputLine(std::wstring& line, BOOL hideEcho);

}  // namespace os
