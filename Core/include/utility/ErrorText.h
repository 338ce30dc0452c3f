#pragma once
// Texts that describe a failure: the system's text for an error code, the text a catch-all handler
// writes, and the two texts built from the thread's last error. None of them throws.
#include <cstdint>
#include <string>

namespace vq {

// "(" code ") " and the system's English text for the code, which ends in its own line break; the
// empty text when the system has none.
std::wstring getSystemErrorText(std::uint32_t code);
// The system's text for the code in the language, as it gives it (ending in its own line break);
// the empty text when it has none.
std::wstring getSystemMessageText(std::uint32_t code, std::uint16_t language);
// getSystemErrorText of the calling thread's last error.
std::wstring getLastSystemErrorText();

// "An exception occurred in \n" file " on line #" line "\n\n" and the last error's system text; the
// fixed text "An exception occurred in the exception handler" when that cannot be built.
std::wstring getExceptionLocationText(const char* file, int line);

constexpr const wchar_t* EXCEPTION_IN_HANDLER_TEXT = L"An exception occurred in the exception handler";

// "Error number: <last error as a signed number>. Error description: <system text>", the text in the
// user's default language with inserts left as they are; an empty description when there is none.
std::wstring formatLastError();
void getLastErrorString(std::wstring& out);

}  // namespace vq
