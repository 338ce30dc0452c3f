/*
 * Turns system error codes into text. getSystemMessageText asks the system for the message in a
 * given language. The other functions wrap that message in the code, a source location or a fixed
 * format. On failure they return an empty or fixed text instead of throwing.
 */
#include "utility/ErrorText.h"

#include <boost/format.hpp>

#include "os/Errors.h"
#include "os/System.h"
#include "utility/LocalBlock.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr os::DWORD SYSTEM_TEXT_FLAGS =
    os::FORMAT_MESSAGE_FROM_SYSTEM | os::FORMAT_MESSAGE_IGNORE_INSERTS | os::FORMAT_MESSAGE_ALLOCATE_BUFFER;

}  // namespace

std::wstring getSystemMessageText(std::uint32_t code, std::uint16_t language) {
    wchar_t* allocated = nullptr;
    os::DWORD length = os::FormatMessageW(SYSTEM_TEXT_FLAGS, nullptr, code, language,
                                          reinterpret_cast<wchar_t*>(&allocated), 0, nullptr);
    // The system allocates the buffer, and LocalBlock takes ownership of it so it is freed on
    // every return path.
    LocalBlock<wchar_t> text(allocated);
    if (length == 0 || !text) return std::wstring();
    return std::wstring(text.get(), length);
}

std::wstring getSystemErrorText(std::uint32_t code) {
    try {
        std::wstring text = getSystemMessageText(code, os::LANG_ENGLISH_US);
        if (text.empty()) return text;
        // Example: code 5 with system text T gives "(5) T"; a code with no known text gives an
        // empty string without the number.
        return L"(" + toWString(code) + L") " + text;
    } catch (...) {
        return std::wstring();
    }
}

std::wstring getLastSystemErrorText() { return getSystemErrorText(os::GetLastError()); }

std::wstring getExceptionLocationText(const char* file, int line) {
    try {
        return L"An exception occurred in \n" + narrowToWide(file != nullptr ? file : "") + L" on line #" +
               (boost::wformat(L"%d") % line).str() + L"\n\n" + getLastSystemErrorText();
    } catch (...) {
        return EXCEPTION_IN_HANDLER_TEXT;
    }
}

std::wstring formatLastError() {
    // The code is read before anything else can overwrite the thread's last error.
    const os::DWORD code = os::GetLastError();
    try {
        return (boost::wformat(L"Error number: %d. Error description: %s") % static_cast<std::int32_t>(code) %
                getSystemMessageText(code, os::LANG_USER_DEFAULT))
            .str();
    } catch (...) {
        return std::wstring();
    }
}

void getLastErrorString(std::wstring& out) { out = formatLastError(); }

}  // namespace vq
