#pragma once
// The FORMAT_MESSAGE_FROM_HMODULE side of FormatMessageW: a message of a library's message table.
#include <string>

#include "os/System.h"

namespace os::detail {

// The message `messageId` of the library `source` in the language asked for, with its escapes
// read and its inserts filled as the flags say. Returns 0 or the error FormatMessageW reports.
DWORD libraryMessageText(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                         const FormatMessageArguments& arguments, std::wstring& text);

}  // namespace os::detail
