/*
 * Turns wide texts into UTF-8 on the given stream; only writeMessage flushes, so the banner's two
 * version lines go out with its closing message.
 */
#include "UtilityOutput.h"

#include "UtilityTexts.h"
#include "os/Text.h"

namespace commandutility {

void writeMessage(std::ostream& out, const std::wstring& message) {
    out << os::wideToUtf8(message) << '\n' << std::flush;
}

void writeBanner(std::ostream& out) {
    const std::wstring version = VERSION_TEXT;
    out << os::wideToUtf8(L"File Version: " + version + L"\n");
    out << os::wideToUtf8(L"\nProduct Version: " + version + L"\n");
    writeMessage(out, L"\n");
}

}  // namespace commandutility
