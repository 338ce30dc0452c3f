// The string and message tables of a resource library: "<identifier>=<text>" lines in UTF-8.
#include <fstream>

#include "os/Text.h"
#include "resources/ResourceLibrary.h"
#include "resources/ResourceText.h"

namespace os::detail {

namespace {

constexpr char SECTION_OPEN = '[';
constexpr char SECTION_CLOSE = ']';
constexpr char TEXT_SEPARATOR = '=';
constexpr unsigned long MAX_LANGID = 0xFFFF;
constexpr unsigned long MAX_STRING_ID = 0xFFFF;
constexpr unsigned long MAX_MESSAGE_ID = 0xFFFFFFFF;

// A table that names an identifier twice is refused: one of the texts would be lost unseen.
// Splits "<identifier>=<text>": the identifier may be surrounded by blanks, the text is kept as
// written.
bool splitEntry(const std::string& line, unsigned long limit, unsigned long& id, std::wstring& text) {
    std::size_t separator = line.find(TEXT_SEPARATOR);
    if (separator == std::string::npos || !parseResourceNumber(trimmedText(line.substr(0, separator)), limit, id))
        return false;
    text = utf8ToWide(line.substr(separator + 1));
    return true;
}

}  // namespace

bool readStringTable(const std::string& hostFile, std::map<UINT, std::wstring>& table) {
    std::ifstream file(hostFile, std::ios::binary);
    if (!file) return true;
    return forEachResourceLine(file, [&](unsigned, const std::string& line) {
        unsigned long id = 0;
        std::wstring written, text;
        if (!splitEntry(line, MAX_STRING_ID, id, written) || !unescapeResourceText(written, text)) return false;
        return table.emplace(static_cast<UINT>(id), text).second;
    });
}

bool readMessageTable(const std::string& hostFile, std::optional<MessageTable>& table) {
    std::ifstream file(hostFile, std::ios::binary);
    if (!file) return true;
    table.emplace();
    std::map<DWORD, std::wstring>* section = nullptr;
    return forEachResourceLine(file, [&](unsigned, const std::string& line) {
        std::string content = trimmedText(line);
        if (content[0] == SECTION_OPEN) {
            unsigned long language = 0;
            if (content.back() != SECTION_CLOSE ||
                !parseResourceNumber(content.substr(1, content.size() - 2), MAX_LANGID, language))
                return false;
            section = &(*table)[static_cast<LANGID>(language)];
            return true;
        }
        unsigned long id = 0;
        std::wstring text;
        if (section == nullptr || !splitEntry(line, MAX_MESSAGE_ID, id, text)) return false;
        return section->emplace(static_cast<DWORD>(id), text).second;
    });
}

}  // namespace os::detail
