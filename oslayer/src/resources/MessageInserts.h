#pragma once
// The reading of a message text as FormatMessageW does it: escapes, and inserts filled from the
// caller's arguments.
#include <string>

#include "os/System.h"

namespace os::detail {

// Reads `message` into `text`. Inserts are filled from `arguments` (an array with
// FORMAT_MESSAGE_ARGUMENT_ARRAY, else a va_list) unless FORMAT_MESSAGE_IGNORE_INSERTS is given;
// an insert whose number is above the count given stays as written. Returns 0, or 87 for an insert
// whose type cannot be read.
DWORD expandMessage(const std::wstring& message, DWORD flags, const FormatMessageArguments& arguments,
                    std::wstring& text);

}  // namespace os::detail
