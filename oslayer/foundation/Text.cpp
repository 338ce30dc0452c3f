#include "os/Text.h"

#include <locale.h>
#include <wctype.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>

#include "os/ByteOrder.h"
#include "os/Errors.h"

namespace os {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A wide unit that is no Unicode scalar value (a lone surrogate, or beyond U+10FFFF) cannot be
// encoded; it is written as U+FFFD instead of producing invalid UTF-8 or UTF-16.
char32_t scalarOf(wchar_t unit) {
    auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(unit));
    return (isSurrogate(c) || c > MAX_CODE_POINT) ? REPLACEMENT : c;
}

// Whether a unit is written as a surrogate pair: a scalar value above the BMP.
bool isBeyondBmp(wchar_t unit) {
    return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(unit)) - 0x10000u <= MAX_CODE_POINT - 0x10000u;
}

// Characters measured four at a time (utf16Length).
constexpr std::ptrdiff_t BLOCK = 4;

std::uint32_t unitValue(wchar_t unit) { return static_cast<std::make_unsigned_t<wchar_t>>(unit); }

// Characters converted, stored or read eight at a time where the whole run allows it; the others
// one by one.
constexpr std::ptrdiff_t RUN = 8;

#if defined(__SSE2__)
static_assert(sizeof(wchar_t) == 4, "32-bit wide characters");
#endif

// Nearly every text is made of characters below the surrogates, one UTF-16 unit each: a run of them
// is stored as its units at once (true), else nothing is stored (false).
#if defined(__SSE2__)
// Compared as signed numbers with their top bits flipped, the characters compare as unsigned ones,
// so negative ones fail too; each then fits a 16-bit lane once moved down by 0x8000.
bool storeBmpRun(unsigned char* out, const wchar_t* in) {
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    const __m128i limit = _mm_set1_epi32(static_cast<std::int32_t>(0x8000D800u));
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
    const __m128i below = _mm_and_si128(_mm_cmplt_epi32(_mm_xor_si128(first, flip), limit),
                                        _mm_cmplt_epi32(_mm_xor_si128(second, flip), limit));
    if (_mm_movemask_epi8(below) != 0xFFFF) return false;
    const __m128i half = _mm_set1_epi32(0x8000);
    const __m128i units = _mm_packs_epi32(_mm_sub_epi32(first, half), _mm_sub_epi32(second, half));
    // The lanes lie in memory low byte first: UTF-16LE.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(units, _mm_set1_epi16(INT16_MIN)));
    return true;
}
#else
bool storeBmpRun(unsigned char* out, const wchar_t* in) {
    std::uint32_t highest = 0;
    for (std::ptrdiff_t k = 0; k < RUN; ++k) highest = std::max(highest, unitValue(in[k]));
    if (highest >= 0xD800) return false;
    for (std::ptrdiff_t k = 0; k < RUN; ++k) storeLittleEndian(out + 2 * k, static_cast<std::uint16_t>(in[k]));
    return true;
}
#endif

// A run of characters all ASCII is stored as its bytes at once (true), else nothing is stored
// (false). Log lines and most other texts are mostly ASCII.
#if defined(__SSE2__)
bool storeAsciiRun(char* out, const wchar_t* in) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
    // A character at or above 0x80, a negative one included, leaves a bit above the lowest seven.
    const __m128i above = _mm_and_si128(_mm_or_si128(first, second), _mm_set1_epi32(~0x7F));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(above, _mm_setzero_si128())) != 0xFFFF) return false;
    const __m128i words = _mm_packs_epi32(first, second);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    return true;
}
#else
bool storeAsciiRun(char* out, const wchar_t* in) {
    std::uint32_t all = 0;
    for (std::ptrdiff_t k = 0; k < RUN; ++k) all |= unitValue(in[k]);
    if (all >= 0x80) return false;
    for (std::ptrdiff_t k = 0; k < RUN; ++k) out[k] = static_cast<char>(in[k]);
    return true;
}
#endif

// A run of received UTF-16LE units without a surrogate among them (none has the top five bits
// 11011) is widened at once (true), else nothing is stored (false).
#if defined(__SSE2__)
bool widenBmpRun(wchar_t* out, const unsigned char* in) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i surrogates = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<std::int16_t>(0xF800))),
                                               _mm_set1_epi16(static_cast<std::int16_t>(0xD800)));
    if (_mm_movemask_epi8(surrogates) != 0) return false;
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(units, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(units, zero));
    return true;
}
#else
bool widenBmpRun(wchar_t* out, const unsigned char* in) {
    for (std::ptrdiff_t k = 0; k < RUN; ++k)
        if ((loadLittleEndian<std::uint16_t>(in + 2 * k) & 0xF800) == 0xD800) return false;
    for (std::ptrdiff_t k = 0; k < RUN; ++k) out[k] = static_cast<wchar_t>(loadLittleEndian<std::uint16_t>(in + 2 * k));
    return true;
}
#endif

// Stores the one to four bytes of a character; returns where the next one goes.
char* storeUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

constexpr std::size_t MAX_UTF8_BYTES = 4;

// Decodes one UTF-8 sequence at bytes[pos]; advances pos. An ill-formed sequence yields U+FFFD and
// consumes its longest valid prefix (at least one byte), the replacement practice Unicode
// recommends, so one bad byte never swallows the good text after it.
char32_t decodeUtf8(const unsigned char* bytes, std::size_t size, std::size_t& pos) {
    unsigned char lead = bytes[pos++];
    if (lead < 0x80) return lead;
    int trailing;
    char32_t c;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the first trailing byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return REPLACEMENT;
    }
    for (int i = 0; i < trailing; ++i) {
        if (pos >= size) return REPLACEMENT;
        unsigned char next = bytes[pos];
        if (next < low || next > high) return REPLACEMENT;
        low = 0x80;
        high = 0xBF;
        c = (c << 6) | (next & 0x3F);
        ++pos;
    }
    return c;
}

// The private locale that gives Unicode simple case mapping without touching the process's locale.
locale_t unicodeLocale() {
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

wchar_t mapUnicode(wchar_t c, wint_t (*map)(wint_t, locale_t), wchar_t (*ascii)(wchar_t)) {
    locale_t locale = unicodeLocale();
    return locale ? static_cast<wchar_t>(map(static_cast<wint_t>(c), locale)) : ascii(c);
}

// Length of a Win32 source given with a count that may be -1 (terminated; the terminator counts).
template <class Char>
std::size_t sourceLength(const Char* source, int count) {
    if (count >= 0) return static_cast<std::size_t>(count);
    std::size_t n = 0;
    while (source[n] != 0) ++n;
    return n + 1;
}

// The Win32 convention for writing a converted text: a target count of 0 asks for the size needed;
// a too small target fails with 122.
template <class Text, class Char>
int deliver(const Text& converted, Char* target, int targetCount) {
    if (converted.size() > static_cast<std::size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(converted.size());
    if (targetCount == 0) return needed;
    if (needed > targetCount) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(converted.begin(), converted.end(), target);
    return needed;
}

}  // namespace

std::string toUtf16le(const std::wstring& text) {
    std::string out(2 * utf16Length(text), '\0');
    storeUtf16le(text, reinterpret_cast<unsigned char*>(out.data()), out.size());
    return out;
}

std::size_t storeUtf16le(const std::wstring& text, unsigned char* out, std::size_t capacity) {
    const wchar_t* in = text.data();
    const wchar_t* const last = in + text.size();
    unsigned char* next = out;
    unsigned char* const end = out + capacity;
    while (in != last) {
        if (last - in >= RUN && end - next >= 2 * RUN && storeBmpRun(next, in)) {
            in += RUN;
            next += 2 * RUN;
            continue;
        }
        char32_t c = scalarOf(*in++);
        if (c < 0x10000) {
            if (end - next < 2) return TEXT_DOES_NOT_FIT;
            storeLittleEndian(next, static_cast<std::uint16_t>(c));
            next += 2;
        } else {
            if (end - next < 4) return TEXT_DOES_NOT_FIT;
            c -= 0x10000;
            storeLittleEndian(next, static_cast<std::uint16_t>(0xD800 + (c >> 10)));
            storeLittleEndian(next + 2, static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF)));
            next += 4;
        }
    }
    return static_cast<std::size_t>(next - out);
}

std::wstring fromUtf16le(const void* bytes, std::size_t byteCount) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::size_t units = byteCount / 2;
    auto unitAt = [data](std::size_t i) { return char32_t{loadLittleEndian<std::uint16_t>(data + 2 * i)}; };
    // A character takes one unit or two, and an odd trailing byte one more character.
    std::wstring out(units + byteCount % 2, L'\0');
    wchar_t* next = out.data();
    for (std::size_t i = 0; i < units; ++i) {
        // Nearly every text has no surrogates: whole blocks of units without one are widened
        // without a test per unit.
        if (i + RUN <= units && widenBmpRun(next, data + 2 * i)) {
            next += RUN;
            i += RUN - 1;
            continue;
        }
        char32_t c = unitAt(i);
        if (isHighSurrogate(c) && i + 1 < units && isLowSurrogate(unitAt(i + 1))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00);
            ++i;
        } else if (isSurrogate(c)) {
            c = REPLACEMENT;
        }
        *next++ = static_cast<wchar_t>(c);
    }
    if (byteCount % 2 != 0) *next++ = static_cast<wchar_t>(REPLACEMENT);
    out.resize(static_cast<std::size_t>(next - out.data()));
    return out;
}

std::size_t utf16Length(const std::wstring& text) {
    // One unit a character. Nearly every text lies wholly in the BMP, which one pass of bitwise ors
    // (four at a time, without a branch) shows; only another text has its pairs counted.
    const wchar_t* in = text.data();
    const std::size_t size = text.size();
    std::uint32_t any[BLOCK] = {};
    std::size_t i = 0;
    for (; i + BLOCK <= size; i += BLOCK)
        for (std::size_t k = 0; k < BLOCK; ++k) any[k] |= unitValue(in[i + k]);
    for (; i < size; ++i) any[0] |= unitValue(in[i]);
    if ((any[0] | any[1] | any[2] | any[3]) < 0x10000) return size;
    std::size_t pairs = 0;
    for (wchar_t unit : text) pairs += isBeyondBmp(unit) ? 1 : 0;
    return size + pairs;
}

std::wstring latin1ToWide(const std::string& bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (char b : bytes) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
    return out;
}

bool wideToLatin1(const std::wstring& text, std::string& out) {
    out.clear();
    std::string converted;
    converted.reserve(text.size());
    for (wchar_t unit : text) {
        auto c = static_cast<std::make_unsigned_t<wchar_t>>(unit);
        if (c > 0xFF) return false;
        converted.push_back(static_cast<char>(c));
    }
    out = std::move(converted);
    return true;
}

std::string wideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t unit : text) {
        char bytes[MAX_UTF8_BYTES];
        out.append(bytes, storeUtf8(bytes, scalarOf(unit)));
    }
    return out;
}

void appendUtf8(std::string& out, const std::wstring& text) {
    const std::size_t start = out.size();
    out.resize(start + MAX_UTF8_BYTES * text.size());
    char* const first = out.data();
    char* next = first + start;
    const wchar_t* in = text.data();
    const wchar_t* const last = in + text.size();
    while (in != last) {
        if (last - in >= RUN && storeAsciiRun(next, in)) {
            in += RUN;
            next += RUN;
            continue;
        }
        next = storeUtf8(next, scalarOf(*in++));
    }
    out.resize(static_cast<std::size_t>(next - first));
}

std::wstring utf8ToWide(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) out.push_back(static_cast<wchar_t>(decodeUtf8(data, bytes.size(), pos)));
    return out;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceCount, wchar_t* target,
                        int targetCount) {
    if (codePage != CP_UTF8 || flags != 0 || source == nullptr || sourceCount == 0 || sourceCount < -1 ||
        targetCount < 0 || (targetCount > 0 && target == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring converted = utf8ToWide(std::string(source, sourceLength(source, sourceCount)));
    return deliver(converted, target, targetCount);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* source, int sourceCount, char* target,
                        int targetCount, const char* defaultChar, BOOL* usedDefault) {
    // UTF-8 can encode everything, so Windows refuses a default character for it.
    if (codePage != CP_UTF8 || flags != 0 || source == nullptr || sourceCount == 0 || sourceCount < -1 ||
        targetCount < 0 || (targetCount > 0 && target == nullptr) || defaultChar != nullptr ||
        usedDefault != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string converted = wideToUtf8(std::wstring(source, sourceLength(source, sourceCount)));
    return deliver(converted, target, targetCount);
}

wchar_t upperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

wchar_t lowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

wchar_t upperUnicode(wchar_t c) { return mapUnicode(c, towupper_l, upperAscii); }

wchar_t lowerUnicode(wchar_t c) { return mapUnicode(c, towlower_l, lowerAscii); }

bool isAlphanumericUnicode(wchar_t c) {
    locale_t locale = unicodeLocale();
    if (locale) return iswalnum_l(static_cast<wint_t>(c), locale) != 0;
    return (c >= L'0' && c <= L'9') || upperAscii(c) != lowerAscii(c);
}

std::wstring toUpperUnicode(const std::wstring& text) {
    std::wstring out(text);
    for (wchar_t& c : out) c = upperUnicode(c);
    return out;
}

std::wstring toLowerUnicode(const std::wstring& text) {
    std::wstring out(text);
    for (wchar_t& c : out) c = lowerUnicode(c);
    return out;
}

int compareNoCase(const std::wstring& a, const std::wstring& b) {
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        auto x = static_cast<std::make_unsigned_t<wchar_t>>(upperUnicode(a[i]));
        auto y = static_cast<std::make_unsigned_t<wchar_t>>(upperUnicode(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool equalsNoCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && compareNoCase(a, b) == 0;
}

}  // namespace os
