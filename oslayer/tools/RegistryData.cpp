/*
 * Converts registry value data between command-line text and stored bytes, in both directions.
 * TYPE_NAMES ties each known type to its name and to whether it may be written, and
 * writableValueType and valueTypeName look it up. valueDataFromText sends a writable type to its
 * parser. valueDataText sends stored bytes to their printer, with upper-case hexadecimal for every
 * type it has no printer for.
 */
#include "RegistryData.h"

#include <cstdint>
#include <cstdio>

#include "ToolErrors.h"
#include "os/Registry.h"
#include "os/Text.h"

namespace machinetool {

namespace {

struct TypeName {
    os::DWORD type;
    const char* name;
    bool writable;
};

// Types not listed here print as REG_ followed by their number and cannot be written.
constexpr TypeName TYPE_NAMES[] = {
    {os::REG_NONE, "REG_NONE", false},
    {os::REG_SZ, "REG_SZ", true},
    {os::REG_EXPAND_SZ, "REG_EXPAND_SZ", true},
    {os::REG_BINARY, "REG_BINARY", true},
    {os::REG_DWORD, "REG_DWORD", true},
    {os::REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN", false},
    {os::REG_LINK, "REG_LINK", false},
    {os::REG_MULTI_SZ, "REG_MULTI_SZ", true},
    {os::REG_QWORD, "REG_QWORD", false},
};

// What separates the strings of a REG_MULTI_SZ on the command line and in the output, as reg.exe
// writes it.
const std::string MULTI_STRING_SEPARATOR = "\\0";
const char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr std::size_t DWORD_SIZE = 4;

// Returns -1 for any character that is not a hexadecimal digit, and every caller treats that as an
// error.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string dwordBytes(const std::string& text) {
    // "0x" alone does not count as hexadecimal, so its 'x' fails as a decimal digit and the text
    // is refused.
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hexadecimal ? text.substr(2) : text;
    const unsigned base = hexadecimal ? 16 : 10;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int digit = hexDigitValue(c);
        // The value is checked after each digit, so the 64-bit sum never overflows, and a letter
        // is refused in decimal by the base check. Example: "0x1A" gives 1, then 26.
        if (digit < 0 || static_cast<unsigned>(digit) >= base || (value = value * base + digit) > 0xFFFFFFFFu)
            throw UsageError("REG_DWORD data must be a number up to 4294967295, decimal or hexadecimal after 0x: " +
                             text);
    }
    if (digits.empty()) throw UsageError("REG_DWORD data must be a number, decimal or hexadecimal after 0x");
    std::string bytes;
    // Little-endian: 26 becomes the bytes 1A 00 00 00.
    for (std::size_t i = 0; i < DWORD_SIZE; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string binaryBytes(const std::string& text) {
    if (text.size() % 2 != 0) throw UsageError("REG_BINARY data must be hexadecimal digits, two per byte: " + text);
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) throw UsageError("REG_BINARY data must be hexadecimal digits, two per byte: " + text);
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::string stringBytes(const std::string& text) { return os::toUtf16le(os::utf8ToWide(text) + L'\0'); }

// Splits at each two-character separator and stores each part with its terminator, then one more
// terminator ends the list. Example: a\0b gives "a", "b" and the final terminator. An empty text
// gives only the final terminator, and a trailing separator adds one empty string.
std::string multiStringBytes(const std::string& text) {
    std::string bytes;
    std::size_t start = 0;
    while (!text.empty() && start <= text.size()) {
        std::size_t end = text.find(MULTI_STRING_SEPARATOR, start);
        if (end == std::string::npos) end = text.size();
        bytes += stringBytes(text.substr(start, end - start));
        start = end + MULTI_STRING_SEPARATOR.size();
    }
    return bytes + os::toUtf16le(std::wstring(1, L'\0'));
}

std::string hexText(const std::string& bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        // High nibble first: the byte 0xAB prints as AB.
        text += HEX_DIGITS[byte >> 4];
        text += HEX_DIGITS[byte & 0xF];
    }
    return text;
}

std::string dwordText(const std::string& bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < DWORD_SIZE; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    char text[sizeof "0xffffffff"];
    // The buffer holds 0x, eight digits and the terminator, the longest text this can print.
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

std::wstring wideStrings(const std::string& bytes) { return os::fromUtf16le(bytes.data(), bytes.size()); }

std::string multiStringText(const std::string& bytes) {
    const std::wstring strings = wideStrings(bytes);
    std::string text;
    std::size_t start = 0;
    while (start < strings.size()) {
        std::size_t end = strings.find(L'\0', start);
        if (end == std::wstring::npos) end = strings.size();
        // An empty string in the middle also ends the text here, because it cannot be told apart
        // from the terminator.
        if (end == start) break;  // the empty string that ends the list
        text += (text.empty() ? "" : MULTI_STRING_SEPARATOR) + os::wideToUtf8(strings.substr(start, end - start));
        start = end + 1;
    }
    return text;
}

}  // namespace

std::optional<os::DWORD> writableValueType(const std::string& name) {
    const std::wstring wanted = os::utf8ToWide(name);
    for (const TypeName& entry : TYPE_NAMES)
        if (entry.writable && os::equalsNoCase(wanted, os::utf8ToWide(entry.name))) return entry.type;
    return std::nullopt;
}

std::string valueTypeName(os::DWORD type) {
    for (const TypeName& entry : TYPE_NAMES)
        if (entry.type == type) return entry.name;
    // Example: type 42 prints as REG_42.
    return "REG_" + std::to_string(type);
}

std::string valueDataFromText(os::DWORD type, const std::string& text) {
    switch (type) {
        case os::REG_SZ:
        case os::REG_EXPAND_SZ: return stringBytes(text);
        case os::REG_MULTI_SZ: return multiStringBytes(text);
        case os::REG_DWORD: return dwordBytes(text);
        case os::REG_BINARY: return binaryBytes(text);
    }
    throw UsageError(valueTypeName(type) + " values cannot be written");
}

std::string valueDataText(os::DWORD type, const std::string& bytes) {
    switch (type) {
        case os::REG_SZ:
        case os::REG_EXPAND_SZ: {
            const std::wstring text = wideStrings(bytes);
            // Nothing from the first terminator on is printed.
            return os::wideToUtf8(text.substr(0, text.find(L'\0')));
        }
        case os::REG_MULTI_SZ: return multiStringText(bytes);
        case os::REG_DWORD:
            // A DWORD of any other size falls through to hexadecimal.
            if (bytes.size() == DWORD_SIZE) return dwordText(bytes);
            break;
    }
    return hexText(bytes);
}

}  // namespace machinetool
