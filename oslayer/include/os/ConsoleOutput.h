#pragma once
// The C runtime's formatted output to the standard output stream, as the system's console programs
// call it. Text leaves the process as UTF-8 bytes (the stream stays a byte stream: narrow and wide
// writes may be mixed).
//
// Formats are read as Microsoft's runtime reads them in its wide functions, so the system's format
// texts keep their meaning: "%s" and "%ws" take a wide string, "%hs" and "%S" a narrow one (Latin-1,
// the "C" locale), "%c" and "%wc" a wide character, "%hc" and "%C" a narrow one; "%d %i %u %o %x %X"
// take an int, or with "h"/"hh" a short/char, with "l" a 32-bit long (as on Windows), with "ll" or
// "I64" a 64-bit integer; "%p" a pointer; "%%" is "%". Flags ("-+ #0"), a width and a precision
// ("*" takes them from the arguments) work as in printf. A null string prints "(null)". A
// conversion the runtime would not know is written as it stands.
#include <cstdarg>

#include "os/Types.h"

namespace os {

// The number of characters written, or -1 when the stream failed.
int wprintf(const wchar_t* format, ...);
int vwprintf(const wchar_t* format, std::va_list arguments);

}  // namespace os
