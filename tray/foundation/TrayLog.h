#pragma once
// The tray program's own diagnostic log: one file per user, "UI_<user name>.log" in the "log"
// folder of the product's data folder (of the installation root when there is no data folder).
// Each call opens the file, appends one line and closes it, so any thread may call it and a
// crash loses nothing written.
#include <cstdint>
#include <string>

namespace tray {

// The time stamp of a line: two-digit year, month, day, hour on the 12-hour clock (no AM/PM),
// minutes, seconds.
constexpr const wchar_t* TRAY_LOG_TIME_FORMAT = L"%y/%m/%d %I:%M:%S. ";

// The user whose file the lines go to, set once the application has resolved it at start-up.
void setTrayLogUserName(const std::wstring& name);

// Appends the time stamp, "Line=<number>. " when the number is not 0, the text and CRLF. The
// number names the calling place. A line feed or carriage return inside the text is written as
// "\n" or "\r", so a text from outside (the agent's) cannot start a line of its own. Every failure
// is silent: the line is lost.
void writeTrayLog(const std::wstring& text, std::uint32_t lineNumber = 0);

}  // namespace tray
