/*
 * Thin wrappers over the shared message formatter, plus two helpers. One turns an error code into
 * the error message with the system's text. The other writes a local time with wcsftime into a
 * fixed buffer.
 */
#include "foundation/TrayTexts.h"

#include <cwchar>

#include "foundation/TrayMessageIds.h"
#include "os/CalendarTime.h"
#include "os/Errors.h"
#include "os/System.h"
#include "utility/ErrorText.h"

namespace tray {

namespace {

constexpr std::size_t LOCAL_TIME_BUFFER = 128;

}  // namespace

std::wstring loadMessageText(std::uint32_t id, bool* ok) { return vq::MsgFormatter::get()->getMessage(id, ok); }

std::wstring formatMessageText(std::uint32_t id, std::initializer_list<vq::MessageInsert> inserts) {
    return vq::MsgFormatter::get()->formatMessage(id, inserts);
}

std::wstring formatErrorText(std::uint32_t code) {
    // The last error is read first, before the calls below can change it.
    if (code == 0) code = os::GetLastError();
    const std::wstring systemText = vq::getSystemMessageText(code, os::LANG_USER_DEFAULT);
    return formatMessageText(MSG_ERROR_TEXT, {code, systemText});
}

std::wstring formatLocalTime(std::int64_t time, const wchar_t* format) {
    std::tm local{};
    if (format == nullptr || !os::localtime64(time, local)) return std::wstring();
    wchar_t buffer[LOCAL_TIME_BUFFER];
    // wcsftime returns 0 when the result and its terminating null do not fit in 128 characters;
    // that gives the empty text.
    const std::size_t length = std::wcsftime(buffer, LOCAL_TIME_BUFFER, format, &local);
    return std::wstring(buffer, length);
}

}  // namespace tray
