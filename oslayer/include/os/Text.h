#pragma once
// Text at the process's boundaries. In memory, text is wchar_t (UTF-32 on Linux); where bytes leave
// the process or a file holds UTF-16, they are UTF-16LE, converted here and nowhere else. A character
// outside the BMP is one unit in memory and a surrogate pair on the wire.
#include <cstddef>
#include <string>

#include "os/Types.h"

namespace os {

// UTF-16LE bytes <-> wide text. Unpaired surrogates and an odd trailing byte become U+FFFD.
std::string toUtf16le(const std::wstring& text);
std::wstring fromUtf16le(const void* bytes, std::size_t byteCount);
// Number of UTF-16 units the text takes on the wire.
std::size_t utf16Length(const std::wstring& text);
// Stores the text's UTF-16LE bytes at `out`, where `capacity` bytes may be written, and gives their
// count; when they do not all fit, gives TEXT_DOES_NOT_FIT (what was stored then is of no use).
constexpr std::size_t TEXT_DOES_NOT_FIT = static_cast<std::size_t>(-1);
std::size_t storeUtf16le(const std::wstring& text, unsigned char* out, std::size_t capacity);

// Narrow text of the "C" locale: Latin-1, byte for byte. `wideToLatin1` fails (returns false and
// leaves `out` empty) when a character is above 255.
std::wstring latin1ToWide(const std::string& bytes);
bool wideToLatin1(const std::wstring& text, std::string& out);

// UTF-8 for standard streams, XML and other narrow sources. Invalid input is replaced by U+FFFD.
std::string wideToUtf8(const std::wstring& text);
// The same appended to `out`, for a caller that converts text after text into one buffer.
void appendUtf8(std::string& out, const std::wstring& text);
std::wstring utf8ToWide(const std::string& bytes);

// The Win32 conversion calls (code page CP_UTF8 only; other code pages fail with 87).
constexpr UINT CP_UTF8 = 65001;
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceCount,
                        wchar_t* target, int targetCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* source, int sourceCount,
                        char* target, int targetCount, const char* defaultChar, BOOL* usedDefault);

// Case mapping. ASCII folding stands for the C library's "C" locale (towupper there); Unicode simple
// case mapping stands for the system's (CharUpperW, path and registry name comparison).
wchar_t upperAscii(wchar_t c);
wchar_t lowerAscii(wchar_t c);
wchar_t upperUnicode(wchar_t c);
wchar_t lowerUnicode(wchar_t c);
std::wstring toUpperUnicode(const std::wstring& text);
std::wstring toLowerUnicode(const std::wstring& text);
// Letters and digits of any script, as the Windows C runtime's iswalnum classifies wide characters.
bool isAlphanumericUnicode(wchar_t c);
// Case-insensitive equality and ordering as the system compares names (Unicode simple case mapping).
bool equalsNoCase(const std::wstring& a, const std::wstring& b);
int compareNoCase(const std::wstring& a, const std::wstring& b);

}  // namespace os
