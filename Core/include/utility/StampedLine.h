#pragma once
// The last-resort output of the logger and of every catch-all handler: one line stamped with the
// local date and time, the process id and the thread id, written as UTF-8.
#include <ostream>
#include <string>

namespace vq {

// Writes "[mm/dd/yy:hh:mm:ss PID:0x<hex> TID:0x<hex> ] <text>\n" and then a flushing end of line, so
// an empty line follows each. Every caller passes the standard error stream. A null text is empty.
void writeFallbackLogLine(const wchar_t* text, std::ostream& stream);
void writeStampedLine(const std::wstring& text, std::ostream& stream);

}  // namespace vq
