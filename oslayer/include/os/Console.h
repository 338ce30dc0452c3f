#pragma once
// The console of a command-line program: the terminal the process was started from, apart from
// its standard streams, which may be redirected. A process without a terminal has no console.
#include <string>

#include "os/Types.h"

namespace os {

// Writes the text to the console, as the C runtime's _cputws does; -1 when the process has none.
int _cputws(LPCWSTR text);

// Reads one line from standard input, without its line end ("\n", or "\r\n" as text mode reads
// it). FALSE when the input ended before any character, `line` then being empty. With `hideEcho`
// and a terminal as standard input, the typed characters are not shown; the line end that the
// terminal would have shown is written to the console instead.
BOOL ReadStandardInputLine(std::wstring& line, BOOL hideEcho);

}  // namespace os
