/*
 * Converts text between UTF-8, narrow and wide strings and writes numbers as wide decimal text.
 * Both UTF-8 directions hand one conversion call to convertWithStackBuffer, which tries a fixed
 * stack buffer first and asks for the exact size only when that fails. The narrow and byte forms
 * go through the os latin1 helpers or plain truncation.
 */
#include "utility/StringConversion.h"

#include <boost/format.hpp>
#include <climits>
#include <iterator>
#include <vector>

#include "os/Text.h"

namespace vq {

namespace {

// Short texts (element values, file names, log lines) convert in a buffer on the stack; only a
// text that does not fit there asks for its size and takes a heap block.
constexpr int WIDE_STACK_UNITS = 512;
constexpr int UTF8_STACK_BYTES = 2048;

// `convert(target, targetCount)` is one Win32 conversion call; a count of 0 asks for the size.
template <class Out, int StackUnits, class Convert>
Out convertWithStackBuffer(Convert convert) {
    using Unit = typename Out::value_type;
    // Because the length is passed explicitly, nothing is terminated, and the returned count is
    // exactly the number of output units.
    Unit stackBuffer[StackUnits];
    int count = convert(stackBuffer, StackUnits);
    if (count > 0) return Out(stackBuffer, static_cast<std::size_t>(count));
    // A zero count from the stack attempt is taken as "did not fit". For example, 3000 ASCII bytes
    // need 3000 units, which is more than 512. That first call fails, needed becomes 3000, and the
    // block holds 3001.
    int needed = convert(nullptr, 0);
    // A failed size query gives an empty result, the same as an input with nothing to convert.
    if (needed <= 0) return Out();
    std::vector<Unit> block(static_cast<std::size_t>(needed) + 1);
    count = convert(block.data(), needed + 1);
    return count > 0 ? Out(block.data(), static_cast<std::size_t>(count)) : Out();
}

template <class Number>
std::wstring formatDecimal(Number value) {
    return (boost::wformat(L"%1%") % value).str();
}

}  // namespace

std::wstring utf8ToWide(const std::string& utf8) {
    // Empty input returns early, since a count of 0 would look like failure. Sizes above INT_MAX
    // cannot be passed as the int length.
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) return std::wstring();
    const int length = static_cast<int>(utf8.size());
    return convertWithStackBuffer<std::wstring, WIDE_STACK_UNITS>([&](wchar_t* target, int targetCount) {
        return os::MultiByteToWideChar(os::CP_UTF8, 0, utf8.data(), length, target, targetCount);
    });
}

std::string wideToUtf8(const wchar_t* text) {
    // A null pointer gives an empty string, not a failed conversion.
    if (text == nullptr) return std::string();
    return wideToUtf8(std::wstring(text));
}

std::string wideToUtf8(const std::wstring& text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return std::string();
    const int length = static_cast<int>(text.size());
    return convertWithStackBuffer<std::string, UTF8_STACK_BYTES>([&](char* target, int targetCount) {
        return os::WideCharToMultiByte(os::CP_UTF8, 0, text.data(), length, target, targetCount, nullptr,
                                       nullptr);
    });
}

std::string toUtf8(const std::wstring& text) { return wideToUtf8(text); }

std::wstring narrowToWide(const std::string& narrow) { return os::latin1ToWide(narrow); }

std::string wideToNarrow(const std::wstring& wide) {
    std::string narrow;
    os::wideToLatin1(wide, narrow);  // leaves it empty when a character is above 255
    return narrow;
}

std::wstring widenBytes(const std::string& bytes) { return os::latin1ToWide(bytes); }

std::string narrowBytes(const std::wstring& wide) {
    std::string bytes;
    bytes.reserve(wide.size());
    // Only the low 8 bits of each unit survive, so L'\x20AC' becomes the byte 0xAC.
    for (wchar_t c : wide) bytes.push_back(static_cast<char>(c & 0xFF));
    return bytes;
}

void toUpper(std::wstring& text) {
    for (wchar_t& c : text) c = os::upperAscii(c);
}

void appendDecimal(std::wstring& text, std::uint64_t value) {
    wchar_t digits[20];  // 2^64 has 20 decimal digits
    wchar_t* first = std::end(digits);
    // The digits are filled from the end backward, so no reversal is needed. With 305, the loop
    // writes 5, 0, then 3, and "305" is appended. The do-while still writes "0" for a value of 0.
    do {
        *--first = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    text.append(first, std::end(digits));
}

std::wstring toWString(std::uint32_t value) { return formatDecimal(value); }
std::wstring toWString(std::int32_t value) { return formatDecimal(value); }
std::wstring toWString(std::int64_t value) { return formatDecimal(value); }
std::wstring toWString(std::uint64_t value) { return formatDecimal(value); }

}  // namespace vq
