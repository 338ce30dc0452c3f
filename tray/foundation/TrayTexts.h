#pragma once
// The tray program's texts: message texts by identifier from the message library, the text of a
// system error, and local times written with a runtime format.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "UI/MsgFormatter.h"

namespace tray {

// The message text without inserts; `ok` tells whether the library had it. What comes back for an
// unknown identifier is the formatter's choice.
std::wstring loadMessageText(std::uint32_t id, bool* ok = nullptr);
// The message text with its inserts filled in order from `inserts` (texts or numbers).
std::wstring formatMessageText(std::uint32_t id, std::initializer_list<vq::MessageInsert> inserts = {});
// Message MSG_ERROR_TEXT with the code and the system's text for it (empty when the system has
// none); code 0 stands for the calling thread's last error.
std::wstring formatErrorText(std::uint32_t code);
// The time (seconds since 1970) as local time through wcsftime, at most 127 characters; empty when
// the format is null, the time cannot be converted or the result does not fit.
std::wstring formatLocalTime(std::int64_t time, const wchar_t* format);

}  // namespace tray
