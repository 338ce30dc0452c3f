// What the text files of a resource library share: their lines, numbers and escapes.
#include "resources/ResourceText.h"

#include <cerrno>
#include <cstdlib>

namespace os::detail {

std::string trimmedText(const std::string& text) {
    const char* blanks = " \t";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    // "  12\t" gives "12". A line holding only blanks gives an empty string.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool parseResourceNumber(const std::string& text, unsigned long limit, unsigned long& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 reads 0x1F as 31 and 010 as 8. Signs are refused above because strtoull would wrap -1
    // to the maximum. Nothing may follow the number.
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || end == text.c_str() || parsed > limit) return false;
    value = static_cast<unsigned long>(parsed);
    return true;
}

bool forEachResourceLine(std::istream& text, const std::function<bool(unsigned number, const std::string& line)>& onLine) {
    std::string line;
    unsigned number = 0;
    while (std::getline(text, line)) {
        // `number` also counts skipped lines, so it is the file's line number, counted from 1.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string content = trimmedText(line);
        if (content.empty() || content[0] == RESOURCE_COMMENT_MARK) continue;
        // The callback gets the line with its blanks, minus a trailing CR. If it returns false,
        // reading stops and false is returned.
        if (!onLine(number, line)) return false;
    }
    return !text.bad();
}

bool unescapeResourceText(const std::wstring& written, std::wstring& text) {
    text.clear();
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] != L'\\') {
            text += written[i];
            continue;
        }
        // A backslash at the end, or before anything but n, t or a backslash, fails. a\tb gives a,
        // tab, b.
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

}  // namespace os::detail
