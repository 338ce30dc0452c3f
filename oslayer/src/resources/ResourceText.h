#pragma once
// What the text files of a resource library share: their lines, numbers and escapes.
#include <functional>
#include <istream>
#include <string>

namespace os::detail {

constexpr char RESOURCE_COMMENT_MARK = '#';

std::string trimmedText(const std::string& text);

// A whole decimal or "0x" hexadecimal number no larger than `limit`.
bool parseResourceNumber(const std::string& text, unsigned long limit, unsigned long& value);

// Calls `onLine` with each line that is neither blank nor a comment (without its line end) and its
// number, counted from 1; false when the text cannot be read, or when `onLine` refuses a line.
bool forEachResourceLine(std::istream& text, const std::function<bool(unsigned number, const std::string& line)>& onLine);

// Reads the escapes a resource script writes in texts: "\n", "\t" and "\\"; false for any other.
bool unescapeResourceText(const std::wstring& written, std::wstring& text);

}  // namespace os::detail
