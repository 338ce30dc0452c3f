// Message texts read as FormatMessageW reads them: "%1" ... "%99" inserts, each with an optional
// printf type between "!" marks ("%2!u!", "%1!-10s!"), and the escapes "%n" (line break), "%r",
// "%t", "%%", "%.", "%!", "% " and "%0" (the text ends there).
#include "resources/MessageInserts.h"

#include <cstdarg>
#include <cwchar>
#include <optional>
#include <vector>

#include "os/Errors.h"
#include "os/Text.h"

namespace os::detail {

namespace {

constexpr wchar_t ESCAPE = L'%';
constexpr wchar_t TYPE_MARK = L'!';
constexpr const wchar_t* PRINTF_FLAGS = L"-+ #0";
constexpr unsigned MAX_FIELD = 4096;  // widest width or precision a type may ask for
// The text shown for a null string insert.
constexpr const wchar_t* NULL_TEXT = L"(null)";

// Decides how an insert's value is read from a va_list and how it is rendered.
enum class ValueKind { Text, NarrowText, Character, NarrowCharacter, Signed32, Unsigned32, Signed64, Unsigned64 };

// Used to check an insert against the caller's isText array.
bool isTextKind(ValueKind kind) { return kind == ValueKind::Text || kind == ValueKind::NarrowText; }

// The defaults are a wide string with conversion 's', which is how an insert without a "!type!" is
// read.
struct InsertType {
    std::wstring flags;
    std::optional<unsigned> width;
    std::optional<unsigned> precision;
    ValueKind kind = ValueKind::Text;
    wchar_t conversion = L's';
};

struct Piece {
    std::wstring literal;  // for a literal piece; for an insert, the insert as written
    unsigned insert = 0;   // 0 for a literal piece
    InsertType type;
};

// True with the field unset when no digit follows. False for '*' or for a value above MAX_FIELD,
// which is checked after each digit. For "10s", the width becomes 10 and `i` stops at 's'.
bool readField(const std::wstring& spec, std::size_t& i, std::optional<unsigned>& field) {
    if (i < spec.size() && spec[i] == L'*') return false;  // a width taken from the inserts: not read
    unsigned value = 0;
    bool any = false;
    while (i < spec.size() && spec[i] >= L'0' && spec[i] <= L'9') {
        value = value * 10 + static_cast<unsigned>(spec[i++] - L'0');
        if (value > MAX_FIELD) return false;
        any = true;
    }
    if (any) field = value;
    return true;
}

bool startsWith(const std::wstring& text, std::size_t at, const wchar_t* prefix) {
    return text.compare(at, std::wcslen(prefix), prefix) == 0;
}

// A printf type as Windows' FormatMessageW reads it: flags, width, precision, size, conversion.
bool parseType(const std::wstring& spec, InsertType& type) {
    // For "-10.3s": the flags are "-", the width is 10, the precision is 3, and the conversion is
    // 's'.
    std::size_t i = 0;
    while (i < spec.size() && std::wcschr(PRINTF_FLAGS, spec[i]) != nullptr && spec[i] != L'\0') type.flags += spec[i++];
    if (!readField(spec, i, type.width)) return false;
    if (i < spec.size() && spec[i] == L'.') {
        ++i;
        if (!readField(spec, i, type.precision)) return false;
        // A "." with no digits means precision 0.
        if (!type.precision) type.precision = 0;
    }
    bool wide64 = false, narrow = false;
    // "I64" and "ll" select 64-bit values. "I32", "l" and "w" change nothing, and "h" marks a
    // narrow character or text.
    if (startsWith(spec, i, L"I64") || startsWith(spec, i, L"ll")) {
        wide64 = true;
        i += spec[i] == L'I' ? 3 : 2;
    } else if (startsWith(spec, i, L"I32")) {
        i += 3;
    } else if (i < spec.size() && (spec[i] == L'l' || spec[i] == L'w')) {
        ++i;
    } else if (i < spec.size() && spec[i] == L'h') {
        narrow = true;
        ++i;
    }
    // Exactly one character must remain, the conversion, so "10ss" is refused.
    if (i + 1 != spec.size()) return false;
    type.conversion = spec[i];
    switch (type.conversion) {
        case L'd': case L'i': type.kind = wide64 ? ValueKind::Signed64 : ValueKind::Signed32; return true;
        case L'o': case L'u': case L'x': case L'X':
            type.kind = wide64 ? ValueKind::Unsigned64 : ValueKind::Unsigned32;
            return true;
        // A 64-bit size is refused for characters and texts.
        case L'c': type.kind = narrow ? ValueKind::NarrowCharacter : ValueKind::Character; return !wide64;
        case L'C': type.kind = ValueKind::NarrowCharacter; return !wide64;
        case L's': type.kind = narrow ? ValueKind::NarrowText : ValueKind::Text; return !wide64;
        case L'S': type.kind = ValueKind::NarrowText; return !wide64;
        default: return false;
    }
}

// Splits the message into literal text and inserts; the escapes are read here. False for an
// insert type that cannot be read.
bool parseMessage(const std::wstring& message, std::vector<Piece>& pieces) {
    std::wstring literal;
    auto flushLiteral = [&] {
        if (!literal.empty()) pieces.push_back(Piece{std::move(literal), 0, {}});
        literal.clear();
    };
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] != ESCAPE) {
            literal += message[i];
            continue;
        }
        // A trailing "%" is dropped.
        if (++i == message.size()) break;  // a lone "%" at the end stands for nothing
        wchar_t next = message[i];
        if (next >= L'1' && next <= L'9') {
            std::size_t start = i - 1;
            unsigned number = static_cast<unsigned>(next - L'0');
            // Insert numbers take one or two digits: "%12" is insert 12, and "%123" is insert 12
            // followed by the literal "3".
            if (i + 1 < message.size() && message[i + 1] >= L'0' && message[i + 1] <= L'9')
                number = number * 10 + static_cast<unsigned>(message[++i] - L'0');
            Piece insert{std::wstring(), number, {}};
            if (i + 1 < message.size() && message[i + 1] == TYPE_MARK) {
                std::size_t close = message.find(TYPE_MARK, i + 2);
                // A "!" without a closing "!" fails the whole message.
                if (close == std::wstring::npos || !parseType(message.substr(i + 2, close - i - 2), insert.type))
                    return false;
                i = close;
            }
            // The insert keeps its written form, e.g. "%2!u!", which is output when inserts are
            // ignored or no value is given.
            insert.literal = message.substr(start, i + 1 - start);
            flushLiteral();
            pieces.push_back(std::move(insert));
            continue;
        }
        switch (next) {
            // Everything after "%0" is ignored.
            case L'0': flushLiteral(); return true;
            case L'n': literal += L"\r\n"; break;
            case L'r': literal += L'\r'; break;
            case L't': literal += L'\t'; break;
            default: literal += next; break;  // "%%", "%.", "%!", "% " and the like stand for the character
        }
    }
    flushLiteral();
    return true;
}

// The type each insert number is first used with; null for numbers the message does not use.
std::vector<const InsertType*> typesByNumber(const std::vector<Piece>& pieces, DWORD count) {
    std::vector<const InsertType*> types(count, nullptr);
    for (const Piece& piece : pieces)
        if (piece.insert != 0 && piece.insert <= count && types[piece.insert - 1] == nullptr)
            types[piece.insert - 1] = &piece.type;
    return types;
}

// The caller's values, one per insert number it gave. A va_list is read in order, each value as
// the message's type for it says; a number the message does not use is taken as pointer-sized, as
// Windows takes it. Reading stops after the highest number used, never past the count given.
bool collectValues(const std::vector<Piece>& pieces, DWORD flags, const FormatMessageArguments& arguments,
                   std::vector<DWORD_PTR>& values) {
    if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
        if (arguments.count > 0 && arguments.array == nullptr) return false;
        // The array is copied as given, count values; no value is read by type.
        values.assign(arguments.array, arguments.array + arguments.count);
        return true;
    }
    std::vector<const InsertType*> types = typesByNumber(pieces, arguments.count);
    while (!types.empty() && types.back() == nullptr) types.pop_back();
    // Nothing to read, so a null list is accepted.
    if (types.empty()) return true;
    if (arguments.list == nullptr) return false;
    std::va_list list;
    // The values are read from a copy, so the caller's list itself is not advanced.
    va_copy(list, *arguments.list);
    for (const InsertType* type : types) {
        DWORD_PTR value = 0;
        if (type == nullptr) {
            value = va_arg(list, DWORD_PTR);
        } else {
            switch (type->kind) {
                case ValueKind::Text:
                case ValueKind::NarrowText: value = reinterpret_cast<DWORD_PTR>(va_arg(list, const void*)); break;
                case ValueKind::Signed64:
                case ValueKind::Unsigned64: value = static_cast<DWORD_PTR>(va_arg(list, unsigned long long)); break;
                // Characters and 32-bit numbers arrive promoted to int size, so they are read as
                // unsigned int.
                default: value = va_arg(list, unsigned int); break;
            }
        }
        values.push_back(value);
    }
    va_end(list);
    return true;
}

// The precision cuts the text first, then the width pads it with spaces, on the right when "-" is
// among the flags. "%1!-6.3s!" with "abcdef" gives "abc   ".
std::wstring padded(std::wstring text, const InsertType& type) {
    if (type.precision && text.size() > *type.precision) text.resize(*type.precision);
    if (type.width && text.size() < *type.width) {
        std::wstring fill(*type.width - text.size(), L' ');
        text = type.flags.find(L'-') != std::wstring::npos ? text + fill : fill + text;
    }
    return text;
}

// Rebuilds a printf format from the parsed type, writing "ll" for either 64-bit spelling:
// "%1!08I64x!" becomes "%08llx". The buffer allows MAX_FIELD plus room for the digits, so the
// widest accepted field fits.
std::wstring formatNumber(DWORD_PTR value, const InsertType& type) {
    std::wstring format = std::wstring(1, ESCAPE) + type.flags;
    if (type.width) format += std::to_wstring(*type.width);
    if (type.precision) format += L"." + std::to_wstring(*type.precision);
    bool wide64 = type.kind == ValueKind::Signed64 || type.kind == ValueKind::Unsigned64;
    if (wide64) format += L"ll";
    format += type.conversion;
    std::vector<wchar_t> buffer(MAX_FIELD + 64);
    int written = 0;
    switch (type.kind) {
        case ValueKind::Signed32:
            // Only the low 32 bits of the value are kept, read as signed.
            written = std::swprintf(buffer.data(), buffer.size(), format.c_str(), static_cast<std::int32_t>(value));
            break;
        case ValueKind::Unsigned32:
            written = std::swprintf(buffer.data(), buffer.size(), format.c_str(), static_cast<std::uint32_t>(value));
            break;
        case ValueKind::Signed64:
            written = std::swprintf(buffer.data(), buffer.size(), format.c_str(), static_cast<long long>(value));
            break;
        default:
            written = std::swprintf(buffer.data(), buffer.size(), format.c_str(), static_cast<unsigned long long>(value));
            break;
    }
    // A failed swprintf gives an empty insert.
    return written < 0 ? std::wstring() : std::wstring(buffer.data(), static_cast<std::size_t>(written));
}

std::wstring formatInsert(DWORD_PTR value, const InsertType& type) {
    switch (type.kind) {
        case ValueKind::Text: {
            const auto* text = reinterpret_cast<const wchar_t*>(value);
            return padded(text == nullptr ? NULL_TEXT : text, type);
        }
        case ValueKind::NarrowText: {
            const auto* text = reinterpret_cast<const char*>(value);
            // Narrow texts are widened as Latin-1.
            return padded(text == nullptr ? NULL_TEXT : latin1ToWide(text), type);
        }
        case ValueKind::Character: return padded(std::wstring(1, static_cast<wchar_t>(value)), type);
        case ValueKind::NarrowCharacter:
            // Only the low byte of a narrow character is used.
            return padded(std::wstring(1, static_cast<wchar_t>(static_cast<unsigned char>(value))), type);
        default: return formatNumber(value, type);
    }
}

}  // namespace

// Returns the error code rather than setting it. With FORMAT_MESSAGE_IGNORE_INSERTS, no value is
// collected and every insert is output as written. The same happens for an insert numbered beyond
// the values given.
DWORD expandMessage(const std::wstring& message, DWORD flags, const FormatMessageArguments& arguments,
                    std::wstring& text) {
    std::vector<Piece> pieces;
    if (!parseMessage(message, pieces)) return ERROR_INVALID_PARAMETER;
    bool fillInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) == 0;
    std::vector<DWORD_PTR> values;
    if (fillInserts && !collectValues(pieces, flags, arguments, values)) return ERROR_INVALID_PARAMETER;
    // When an array comes with isText flags, each insert's kind must agree with its value's flag,
    // text against non-text, or the whole call fails.
    bool kindsGiven = (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) && arguments.isText != nullptr;
    text.clear();
    for (const Piece& piece : pieces) {
        if (piece.insert == 0 || !fillInserts || piece.insert > values.size()) {
            text += piece.literal;
            continue;
        }
        if (kindsGiven && arguments.isText[piece.insert - 1] != isTextKind(piece.type.kind))
            return ERROR_INVALID_PARAMETER;
        text += formatInsert(values[piece.insert - 1], piece.type);
    }
    return ERROR_SUCCESS;
}

}  // namespace os::detail
