#pragma once
// The text of the boot log: each record as two lines, and the line naming the time zone that comes
// before the first record of each process.
#include <cstdint>
#include <string>

#include "utility/LogRecord.h"

namespace vq {

// "<time text> [<N>] <version> R\nPID:<pid>,TID:<thread>,<names>:<message>\n", where N is the
// running line number and names those of the record's bits (appendLogBitNames), into `line`, whose
// buffer is reused: the logger thread composes every line of the process in one.
void composeLogLine(const LogRecord& record, std::uint32_t lineNumber, std::uint32_t processId,
                    const std::wstring& version, std::wstring& line);

// "Current timezone is (GMT-0<h>:00) <name>\n" for a zone h hours west, "(GMT) <name>" at UTC and
// "(GMT+0<h>:00) <name>" for a zone h hours east, h counting whole hours of the standard bias less
// one while daylight saving is in force, and the name that of the zone's standard or daylight
// time as it is in force now. Odd as they look, "GMT+010:00" and the lost half hour of a zone
// 5:30 east ("GMT+05:00") are what every log of the product has always said.
std::string formatTimezoneLine();

}  // namespace vq
