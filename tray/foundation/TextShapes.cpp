/*
 * Text helpers for the dialogs. They split a path at its last backslash, change case, break or
 * abbreviate long texts and narrow wide text one byte per character. splitPathForDisplay builds
 * the publisher and description of a file from its version resource and the message library.
 */
#include "foundation/TextShapes.h"

#include "foundation/TrayMessageIds.h"
#include "foundation/TrayTexts.h"
#include "os/Text.h"
#include "utility/FileVersionInfo.h"

namespace tray {

namespace {

constexpr std::size_t LINE_LENGTH = 120;
constexpr std::size_t ABBREVIATED_FROM = 500;
constexpr std::size_t ABBREVIATED_HEAD = 248;
// 248, plus 3 for "...", plus 249 gives exactly 500, the length where abbreviation starts, so
// every abbreviated text is exactly 500 characters long.
constexpr std::size_t ABBREVIATED_TAIL = 249;

}  // namespace

std::wstring getFileNamePart(const std::wstring& path) {
    // Only backslashes separate parts; a path written with forward slashes comes back whole.
    const std::size_t last = path.rfind(L'\\');
    return last == std::wstring::npos ? path : path.substr(last + 1);
}

std::wstring getFolderPart(const std::wstring& path) {
    const std::size_t last = path.rfind(L'\\');
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last);
}

std::wstring makeLower(std::wstring& text) {
    text = os::toLowerUnicode(text);
    return text;
}

std::wstring makeUpper(std::wstring& text) {
    text = os::toUpperUnicode(text);
    return text;
}

std::wstring breakLongText(const std::wstring& text) {
    if (text.size() < LINE_LENGTH) return text;
    // For 250 characters: fullLines is 2, the pieces are 120, 120 and 10, and "\n" follows the
    // first two. For exactly 240 characters the last piece gets one too, so the result ends in
    // "\n".
    const std::size_t fullLines = text.size() / LINE_LENGTH;
    std::wstring out;
    for (std::size_t line = 0; line * LINE_LENGTH < text.size(); ++line) {
        out += text.substr(line * LINE_LENGTH, LINE_LENGTH);
        if (line < fullLines) out += L'\n';
    }
    return out;
}

std::wstring abbreviateText(const std::wstring& text) {
    if (text.size() < ABBREVIATED_FROM) return text;
    return text.substr(0, ABBREVIATED_HEAD) + L"..." + text.substr(text.size() - ABBREVIATED_TAIL);
}

std::string wideToNarrowTruncate(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    // The high byte is simply dropped: U+20AC becomes 0xAC.
    for (wchar_t c : text) out += static_cast<char>(c & 0xFF);
    return out;
}

void splitPathForDisplay(const std::wstring& path, const std::wstring& name, std::wstring& publisher,
                         std::wstring& description) {
    // Both outputs are cleared first because the parts below are appended to them.
    publisher.clear();
    description.clear();
    std::wstring company;
    std::wstring fileDescription;
    vq::getFileCompanyAndDescription(path, company, fileDescription);
    // A given name wins over the file's company; the description comes from the file either way.
    if (!name.empty())
        publisher += formatMessageText(MSG_PUBLISHER_NAME, {name});
    else if (!company.empty())
        publisher += formatMessageText(MSG_PUBLISHER_COMPANY, {company});
    description += fileDescription;
}

}  // namespace tray
