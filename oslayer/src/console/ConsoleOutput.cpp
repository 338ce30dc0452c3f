/*
 * Implements wprintf and vwprintf over a small format interpreter. Each "%" conversion is parsed
 * into a Conversion, its argument is drawn from a shared va_list and rendered as wide text, and
 * the finished text goes to standard output as UTF-8. Numbers are rebuilt as a narrow printf spec,
 * so the host's snprintf applies flags, width and precision; strings and characters are padded
 * here. Sizes follow Windows: h, hh, l, w, ll and I64, with l and w also choosing wide strings.
 */
#include "os/ConsoleOutput.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "os/Text.h"

namespace os {

namespace {

// The arguments still to be read; a va_list passed on as a parameter could not be read further by
// the caller, so it travels in this struct.
struct Arguments {
    std::va_list list;
};

// One parsed conversion. width and precision stay -1 when absent, and flags keeps the flag
// characters in order so a narrow spec can be rebuilt.
struct Conversion {
    std::string flags;
    int width = -1;      // none
    int precision = -1;  // none
    bool leftAligned = false;
    enum class Size { Default, Char, Short, Long, LongLong } size = Size::Default;
    bool narrow = false;  // "h" or capital S/C: a narrow string or character
    bool wide = false;    // "l" or "w" on a string or character
    wchar_t type = 0;
};

bool isFlag(wchar_t c) { return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0'; }

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Reads a width or precision: digits, or "*" from the arguments.
int readCount(const wchar_t*& p, Arguments& arguments) {
    if (*p == L'*') {
        ++p;
        // A "*" consumes an int argument in order, before the conversion's own value.
        return va_arg(arguments.list, int);
    }
    int value = 0;
    while (isDigit(*p)) value = value * 10 + (*p++ - L'0');
    return value;
}

// Parses the conversion after "%"; false when it is none the runtime knows (`p` then stays).
bool parse(const wchar_t*& p, Arguments& arguments, Conversion& conversion) {
    const wchar_t* at = p;
    while (isFlag(*at)) conversion.flags += static_cast<char>(*at++);
    conversion.leftAligned = conversion.flags.find('-') != std::string::npos;
    if (isDigit(*at) || *at == L'*') {
        conversion.width = readCount(at, arguments);
        // A negative "*" width means left alignment, as in printf: -8 becomes width 8, left
        // aligned.
        if (conversion.width < 0) {
            conversion.leftAligned = true;
            conversion.width = -conversion.width;
        }
    }
    if (*at == L'.') {
        ++at;
        conversion.precision = readCount(at, arguments);
    }
    using Size = Conversion::Size;
    if (at[0] == L'h' && at[1] == L'h') {
        conversion.size = Size::Char;
        at += 2;
    } else if (at[0] == L'h') {
        conversion.size = Size::Short;
        conversion.narrow = true;
        ++at;
    } else if (at[0] == L'l' && at[1] == L'l') {
        conversion.size = Size::LongLong;
        at += 2;
    } else if (at[0] == L'l' || at[0] == L'w') {
        conversion.size = Size::Long;
        conversion.wide = true;
        ++at;
    } else if (at[0] == L'I' && at[1] == L'6' && at[2] == L'4') {
        conversion.size = Size::LongLong;
        at += 3;
    }
    const std::wstring known = L"diuoxXcCsSp%";
    // An unknown letter, or a format that ends in the middle of a conversion, fails; the caller
    // then prints the "%" as text.
    if (*at == L'\0' || known.find(*at) == std::wstring::npos) return false;
    conversion.type = *at++;
    p = at;
    return true;
}

void pad(std::wstring& out, const std::wstring& text, const Conversion& conversion) {
    // Padding uses spaces only, so the "0" flag has no effect on strings and characters.
    std::size_t width = conversion.width > 0 ? static_cast<std::size_t>(conversion.width) : 0;
    std::size_t fill = text.size() < width ? width - text.size() : 0;
    if (!conversion.leftAligned) out.append(fill, L' ');
    out += text;
    if (conversion.leftAligned) out.append(fill, L' ');
}

// Formats one number with the host's printf, which reads flags, width and precision alike.
std::wstring formatNumber(const Conversion& conversion, Arguments& arguments) {
    std::string spec = "%" + conversion.flags;
    // A negative "*" width left-aligns without a "-" in the flags, so one is added here.
    if (conversion.leftAligned && conversion.flags.find('-') == std::string::npos) spec += "-";
    if (conversion.width >= 0) spec += std::to_string(conversion.width);
    if (conversion.precision >= 0) spec += "." + std::to_string(conversion.precision);
    const char type = static_cast<char>(conversion.type);
    const bool isSigned = type == 'd' || type == 'i';
    char buffer[128];
    using Size = Conversion::Size;
    if (type == 'p') {
        std::snprintf(buffer, sizeof buffer, (spec + "p").c_str(), va_arg(arguments.list, void*));
    } else if (conversion.size == Size::LongLong) {
        spec += "ll";
        spec += type;
        if (isSigned)
            std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<long long>(va_arg(arguments.list, std::int64_t)));
        else
            std::snprintf(buffer, sizeof buffer, spec.c_str(),
                          static_cast<unsigned long long>(va_arg(arguments.list, std::uint64_t)));
    } else {
        // Everything shorter comes as an int; a Windows long is 32 bits.
        unsigned int raw = va_arg(arguments.list, unsigned int);
        // The int argument is narrowed to the conversion's size and then sign- or zero-extended.
        // So "%hhd" with 200 prints "-56", and "%hu" with 0x12345 prints "9029".
        long long value = 0;
        switch (conversion.size) {
            case Size::Char:
                value = isSigned ? static_cast<long long>(static_cast<signed char>(raw))
                                 : static_cast<long long>(static_cast<unsigned char>(raw));
                break;
            case Size::Short:
                value = isSigned ? static_cast<long long>(static_cast<std::int16_t>(raw))
                                 : static_cast<long long>(static_cast<std::uint16_t>(raw));
                break;
            default:
                // Default and l both read 32 bits: "%d" with 0xFFFFFFFF prints "-1".
                value = isSigned ? static_cast<long long>(static_cast<std::int32_t>(raw)) : static_cast<long long>(raw);
                break;
        }
        // Every integer is printed with "ll", so one long long argument serves all sizes.
        spec += "ll";
        spec += type;
        std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    }
    return latin1ToWide(buffer);
}

std::wstring formatString(const Conversion& conversion, Arguments& arguments) {
    // In a wide function "%s" is wide; "%S" and "%hs" narrow, "%ls" and "%ws" wide.
    const bool narrow = conversion.type == L'S' ? !conversion.wide : conversion.narrow;
    std::wstring text;
    if (narrow) {
        const char* value = va_arg(arguments.list, const char*);
        // A null pointer prints "(null)" in either width.
        text = value != nullptr ? latin1ToWide(value) : L"(null)";
    } else {
        const wchar_t* value = va_arg(arguments.list, const wchar_t*);
        text = value != nullptr ? value : L"(null)";
    }
    // Precision caps the characters kept before any width padding: "%.3s" of "abcdef" gives "abc".
    if (conversion.precision >= 0 && text.size() > static_cast<std::size_t>(conversion.precision))
        text.resize(static_cast<std::size_t>(conversion.precision));
    return text;
}

std::wstring formatCharacter(const Conversion& conversion, Arguments& arguments) {
    // Uses the same choice as for strings. A narrow character keeps only its low byte, taken as
    // Latin-1.
    const bool narrow = conversion.type == L'C' ? !conversion.wide : conversion.narrow;
    // Characters arrive promoted to int, so they are read as unsigned int.
    unsigned int value = va_arg(arguments.list, unsigned int);
    return std::wstring(1, narrow ? static_cast<wchar_t>(static_cast<unsigned char>(value)) : static_cast<wchar_t>(value));
}

std::wstring format(const wchar_t* format, Arguments& arguments) {
    std::wstring out;
    for (const wchar_t* p = format; *p != L'\0';) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        // start keeps the "%" so an unparsed conversion can be emitted as text. p already points
        // past it, so scanning resumes with the next character.
        const wchar_t* start = p++;
        Conversion conversion;
        if (!parse(p, arguments, conversion)) {
            out += *start;
            continue;
        }
        switch (conversion.type) {
            case L'%':
                // "%%" consumes no argument.
                out += L'%';
                break;
            case L's':
            case L'S':
                pad(out, formatString(conversion, arguments), conversion);
                break;
            case L'c':
            case L'C':
                pad(out, formatCharacter(conversion, arguments), conversion);
                break;
            default:
                // Numbers and pointers skip pad, because the snprintf spec already carries their
                // width and alignment.
                out += formatNumber(conversion, arguments);
                break;
        }
    }
    return out;
}

}  // namespace

int vwprintf(const wchar_t* formatText, std::va_list arguments) {
    if (formatText == nullptr) return -1;
    Arguments copy;
    // Formatting reads a copy of the list, leaving the caller's own list for the caller to end.
    va_copy(copy.list, arguments);
    std::wstring text = format(formatText, copy);
    va_end(copy.list);
    std::string bytes = wideToUtf8(text);
    // A short write reports -1.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return -1;
    // The count is of wide characters produced, not of UTF-8 bytes written: "é" counts 1 but
    // writes 2 bytes.
    return static_cast<int>(text.size());
}

int wprintf(const wchar_t* formatText, ...) {
    std::va_list arguments;
    va_start(arguments, formatText);
    int written = vwprintf(formatText, arguments);
    va_end(arguments);
    return written;
}

}  // namespace os
