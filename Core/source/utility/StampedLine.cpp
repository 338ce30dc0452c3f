/*
 * Writes one UTF-8 line stamped with the local month, day, two-digit year and time, and the
 * process and thread ids in hex; a null text gives an empty message.
 */
#include "utility/StampedLine.h"

#include <boost/format.hpp>

#include "os/System.h"
#include "utility/StringConversion.h"

namespace vq {

void writeFallbackLogLine(const wchar_t* text, std::ostream& stream) {
    writeStampedLine(text != nullptr ? std::wstring(text) : std::wstring(), stream);
}

void writeStampedLine(const std::wstring& text, std::ostream& stream) {
    os::TimeB now{};
    os::ftime64(now);
    const os::LocalTime local = os::localTime(now.time);
    const std::wstring line =
        (boost::wformat(L"[%02d/%02d/%02d:%02d:%02d:%02d PID:0x%x TID:0x%x ] %s\n") % local.month % local.day %
         (local.year % 100) % local.hour % local.minute % local.second % os::GetCurrentProcessId() %
         os::GetCurrentThreadId() % text)
            .str();
    // The text already ends in a newline, so endl adds a second and flushes.
    stream << wideToUtf8(line) << std::endl;
}

}  // namespace vq
