#pragma once
// Conversions between the core library's wide text and its other encodings, and numbers to text.
#include <cstdint>
#include <string>

namespace vq {

// UTF-8 (invalid input is replaced, never rejected).
std::wstring utf8ToWide(const std::string& utf8);
std::string wideToUtf8(const wchar_t* text);
std::string wideToUtf8(const std::wstring& text);
std::string toUtf8(const std::wstring& text);

// The C library's narrow form in the "C" locale: Latin-1. wideToNarrow gives the empty text when
// any character is above 255.
std::wstring narrowToWide(const std::string& narrow);
std::string wideToNarrow(const std::wstring& wide);

// Byte for byte: each byte becomes the unit of the same value; each unit keeps its low 8 bits.
std::wstring widenBytes(const std::string& bytes);
std::string narrowBytes(const std::wstring& wide);

// Upper-cases in place with the C library's towupper of the "C" locale (ASCII letters only).
void toUpper(std::wstring& text);

// Appends the value in decimal, without leading zeros, for texts composed piece by piece.
void appendDecimal(std::wstring& text, std::uint64_t value);

// Decimal text through the format "%1%".
std::wstring toWString(std::uint32_t value);
std::wstring toWString(std::int32_t value);
std::wstring toWString(std::int64_t value);
std::wstring toWString(std::uint64_t value);

}  // namespace vq
