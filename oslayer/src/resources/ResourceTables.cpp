// The string and message tables of a resource library: "<identifier>=<text>" lines in UTF-8.
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "os/Text.h"
#include "resources/ResourceLibrary.h"

namespace os::detail {

namespace {

constexpr char COMMENT_MARK = '#';
constexpr char SECTION_OPEN = '[';
constexpr char SECTION_CLOSE = ']';
constexpr char TEXT_SEPARATOR = '=';
constexpr unsigned long MAX_LANGID = 0xFFFF;
constexpr unsigned long MAX_STRING_ID = 0xFFFF;
constexpr unsigned long MAX_MESSAGE_ID = 0xFFFFFFFF;

std::string trimmed(const std::string& text) {
    const char* blanks = " \t";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A whole decimal or "0x" hexadecimal number no larger than `limit`.
bool parseNumber(const std::string& text, unsigned long limit, unsigned long& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || end == text.c_str() || parsed > limit) return false;
    value = static_cast<unsigned long>(parsed);
    return true;
}

// Calls `onLine` with each line that is neither blank nor a comment (without its line end);
// false when the file exists but cannot be read, or when `onLine` refuses a line.
bool forEachLine(std::ifstream& file, const std::function<bool(const std::string&)>& onLine) {
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string content = trimmed(line);
        if (content.empty() || content[0] == COMMENT_MARK) continue;
        if (!onLine(line)) return false;
    }
    return !file.bad();
}

// A table that names an identifier twice is refused: one of the texts would be lost unseen.
// Splits "<identifier>=<text>": the identifier may be surrounded by blanks, the text is kept as
// written.
bool splitEntry(const std::string& line, unsigned long limit, unsigned long& id, std::wstring& text) {
    std::size_t separator = line.find(TEXT_SEPARATOR);
    if (separator == std::string::npos || !parseNumber(trimmed(line.substr(0, separator)), limit, id)) return false;
    text = utf8ToWide(line.substr(separator + 1));
    return true;
}

// The string table's escapes, as a resource script writes them.
bool unescapeString(const std::wstring& written, std::wstring& text) {
    text.clear();
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] != L'\\') {
            text += written[i];
            continue;
        }
        if (++i == written.size()) return false;
        switch (written[i]) {
            case L'n': text += L'\n'; break;
            case L't': text += L'\t'; break;
            case L'\\': text += L'\\'; break;
            default: return false;
        }
    }
    return true;
}

}  // namespace

bool readStringTable(const std::string& hostFile, std::map<UINT, std::wstring>& table) {
    std::ifstream file(hostFile, std::ios::binary);
    if (!file) return true;
    return forEachLine(file, [&](const std::string& line) {
        unsigned long id = 0;
        std::wstring written, text;
        if (!splitEntry(line, MAX_STRING_ID, id, written) || !unescapeString(written, text)) return false;
        return table.emplace(static_cast<UINT>(id), text).second;
    });
}

bool readMessageTable(const std::string& hostFile, std::optional<MessageTable>& table) {
    std::ifstream file(hostFile, std::ios::binary);
    if (!file) return true;
    table.emplace();
    std::map<DWORD, std::wstring>* section = nullptr;
    return forEachLine(file, [&](const std::string& line) {
        std::string content = trimmed(line);
        if (content[0] == SECTION_OPEN) {
            unsigned long language = 0;
            if (content.back() != SECTION_CLOSE ||
                !parseNumber(content.substr(1, content.size() - 2), MAX_LANGID, language))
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
