#pragma once
// The text type of the core library's interfaces: a wide string that keeps short texts in an inline
// buffer, so the frequent system calls that return paths and short texts fill a buffer on the stack.
// A text that needs InlineUnits units or more (terminator counted) moves to a heap block, with
// GrowUnits characters to spare when it grows by appending or filling, and never moves back.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <limits>
#include <new>
#include <string>

#include "utility/BaseError.h"

namespace vq {

constexpr int STACK_STRING_INLINE_UNITS = 512;
constexpr int STACK_STRING_GROWTH = 256;

constexpr const wchar_t* STACK_STRING_REALLOC_FAILED = L"StackString realloc failed";
constexpr const wchar_t* STACK_STRING_OUT_OF_BOUNDS = L"StackString out of bounds";

class StackStringBase {
public:
    virtual ~StackStringBase() = default;
};

// Room for a number of characters, for the constructor that only reserves.
struct ReservedRoom {
    int characters;
};

template <int InlineUnits = STACK_STRING_INLINE_UNITS, int GrowUnits = STACK_STRING_GROWTH>
class StackStringTempl : public StackStringBase {
    static_assert(InlineUnits > 1 && GrowUnits >= 0, "the inline buffer holds at least one character");

public:
    StackStringTempl() { inline_[0] = L'\0'; }
    explicit StackStringTempl(const std::wstring& text) : StackStringTempl() { setText(text.data(), text.size(), true); }
    // A null pointer gives the empty text.
    explicit StackStringTempl(const wchar_t* text) : StackStringTempl() {
        if (text != nullptr) setText(text, std::wcslen(text), true);
    }
    StackStringTempl(const wchar_t* text, std::size_t length) : StackStringTempl() {
        if (text != nullptr) setText(text, length, true);
    }
    explicit StackStringTempl(wchar_t c) : StackStringTempl() { setText(&c, 1, true); }
    explicit StackStringTempl(ReservedRoom room) : StackStringTempl() {
        reserve(static_cast<std::int64_t>(room.characters) + 1, true);
    }

    // Copies own their text: a copy never shares or points into the other's buffer.
    StackStringTempl(const StackStringTempl& other) : StackStringTempl() { setText(other.c_str(), other.size(), true); }
    StackStringTempl& operator=(const StackStringTempl& other) {
        assign(other);
        return *this;
    }

    ~StackStringTempl() override {
        if (onHeap()) delete[] text_;
    }

    // Runs after every append and assignment; a derived path type keeps its long-path rule here.
    virtual void addLongPathPrefix() {}

    // Makes room for the current length plus n units (callers count the terminator in n), as
    // ensureRoom below. Throws BaseError "StackString realloc failed" when memory cannot be had,
    // leaving text, buffer and capacity as they were.
    void reserve(std::int64_t n, bool exact) { ensureRoom(static_cast<std::int64_t>(size()) + n, exact); }

    // The address of the character at index; the terminator's index is allowed.
    wchar_t* charAt(int index) {
        if (index < 0 || index > length()) throw BaseError(STACK_STRING_OUT_OF_BOUNDS);
        return text_ + index;
    }

    // The last position at or before `start` where the first `count` characters of `sub` occur
    // (case-sensitive), or -1. start -1: from the end; count -1: all of sub. An empty sub matches at
    // the first position tried.
    int findLast(const wchar_t* sub, int start = -1, int count = -1) const {
        if (sub == nullptr) return -1;
        int subLength = static_cast<int>(std::wcslen(sub));
        if (count != -1 && count < subLength) subLength = std::max(count, 0);
        const int n = length();
        if (n < subLength) return -1;
        int position;
        if (start == -1) {
            position = n - subLength;
        } else {
            position = std::max(start, 0);
            if (n - position < subLength) position = n - subLength;
        }
        for (; position >= 0; --position)
            if (std::wmemcmp(text_ + position, sub, subLength) == 0) return position;
        return -1;
    }

    // Forward search for a character from `start` (-1 or past the end: the last character; other
    // negative: 0).
    int findChar(wchar_t c, int start = 0) const {
        const int n = length();
        if (n == 0) return -1;
        for (int i = clampStart(start, n); i < n; ++i)
            if (text_[i] == c) return i;
        return -1;
    }

    // Backward search for a character from `start` (-1 or past the end: the last character; other
    // negative: 0).
    int findLastChar(wchar_t c, int start = -1) const {
        const int n = length();
        if (n == 0) return -1;
        for (int i = clampStart(start, n); i >= 0; --i)
            if (text_[i] == c) return i;
        return -1;
    }

    // Forward search for the first `count` characters (-1: all) of `text` from `start`; -1 for a
    // null or empty text or a start of -1; other negative starts count as 0.
    int findText(const wchar_t* text, int start = 0, int count = -1) const {
        if (text == nullptr || *text == L'\0' || start == -1) return -1;
        int textLength = static_cast<int>(std::wcslen(text));
        if (count >= 0 && count < textLength) textLength = count;
        if (textLength == 0) return -1;
        const int n = length();
        for (int i = std::max(start, 0); i + textLength <= n; ++i)
            if (std::wmemcmp(text_ + i, text, textLength) == 0) return i;
        return -1;
    }

    // `count` characters from `start` (-1 or more than remain: to the end); empty when start is
    // negative or past the end, or count is 0.
    StackStringTempl substring(int start, int count = -1) const {
        const int n = length();
        if (start < 0 || start > n || count == 0) return StackStringTempl();
        const int remaining = n - start;
        return StackStringTempl(text_ + start, static_cast<std::size_t>(count < 0 || count > remaining ? remaining : count));
    }

    // Replaces `count` characters from `position` by `with`; nothing changes unless the range lies
    // within the text. Does not run the hook.
    void replace(int position, int count, const std::wstring& with) {
        const int n = length();
        if (position < 0 || count < 0 || position > n || count > n - position) return;
        const std::wstring tail(text_ + position + count);
        const std::int64_t growth = static_cast<std::int64_t>(with.size()) - count;
        if (growth > 0) reserve(growth + 1, false);
        std::wmemcpy(text_ + position, with.data(), with.size());
        std::wmemcpy(text_ + position + with.size(), tail.c_str(), tail.size() + 1);
    }

    // Appends a wide C string, `count` characters of it from `start` (-1: to its end), or another
    // text. A null text or a negative start changes nothing.
    void append(const wchar_t* text, int start = 0, int count = -1) {
        if (text == nullptr || start < 0) return;
        const std::size_t available = std::wcslen(text);
        if (static_cast<std::size_t>(start) > available) return;
        std::size_t take = available - start;
        if (count >= 0 && static_cast<std::size_t>(count) < take) take = static_cast<std::size_t>(count);
        appendText(text + start, take);
        addLongPathPrefix();
    }
    void append(const StackStringTempl& other) { append(other.c_str()); }

    // Replaces the whole text; a null text changes nothing.
    void assign(const wchar_t* text) {
        if (text == nullptr) return;
        setText(text, std::wcslen(text), false);
        addLongPathPrefix();
    }
    void assign(const StackStringTempl& other) { assign(other.c_str()); }
    void assign(const std::wstring& text) {
        setText(text.data(), text.size(), false);
        addLongPathPrefix();
    }

    // Compares the first `count` characters with `text` without regard to case, as the C library's
    // case-insensitive wide compare in the "C" locale (ASCII letters only); -1 for a null text.
    int compareNoCase(const wchar_t* text, int count) const {
        if (text == nullptr) return -1;
        for (int i = 0; i < count; ++i) {
            const wchar_t a = foldAscii(text_[i]);
            const wchar_t b = foldAscii(text[i]);
            if (a != b) return a < b ? -1 : 1;
            if (a == L'\0') break;
        }
        return 0;
    }

    // Upper-cases in place as the C library's towupper does in the "C" locale (ASCII letters only).
    void toUpper() {
        for (wchar_t* c = text_; *c != L'\0'; ++c)
            if (*c >= L'a' && *c <= L'z') *c = static_cast<wchar_t>(*c - L'a' + L'A');
    }

    // Empties the text; the buffer and its capacity stay.
    void clear() { text_[0] = L'\0'; }

    const wchar_t* c_str() const { return text_; }
    // The current buffer, for system calls that fill it; bufferSize() units long.
    wchar_t* buffer() { return text_; }
    // The size handed to a system call that fills the buffer: the heap capacity, or InlineUnits.
    int bufferSize() const { return onHeap() ? capacity_ : InlineUnits; }
    // 0 or less while inline; the heap block holds capacity + 1 units.
    int capacity() const { return capacity_; }
    bool isInline() const { return !onHeap(); }
    int length() const { return static_cast<int>(size()); }
    bool empty() const { return text_[0] == L'\0'; }
    std::wstring str() const { return std::wstring(text_); }

private:
    bool onHeap() const { return capacity_ > 0; }
    std::size_t size() const { return std::wcslen(text_); }

    static int clampStart(int start, int n) {
        if (start == -1 || start >= n) return n - 1;
        return std::max(start, 0);
    }
    static wchar_t foldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

    // Whether `text` points into this object's buffer, which growing may free.
    bool overlaps(const wchar_t* text) const {
        const std::less<const wchar_t*> before;
        return !before(text, text_) && before(text, text_ + (onHeap() ? capacity_ + 1 : InlineUnits));
    }

    // Makes the buffer hold `need` units, keeping the text. Inline text moves to the heap once it
    // needs InlineUnits or more; heap text grows when its capacity is below the need; unless
    // `exact`, GrowUnits more are taken. On failure nothing changes.
    void ensureRoom(std::int64_t need, bool exact) {
        if (!onHeap() && need < InlineUnits) return;
        if (onHeap() && capacity_ >= need) return;
        const std::int64_t capacity = need + (exact ? 0 : GrowUnits);
        // capacity + 1 units must stay countable in the signed 32-bit capacity.
        if (capacity >= std::numeric_limits<int>::max()) throw BaseError(STACK_STRING_REALLOC_FAILED);
        wchar_t* block = new (std::nothrow) wchar_t[static_cast<std::size_t>(capacity) + 1];
        if (block == nullptr) throw BaseError(STACK_STRING_REALLOC_FAILED);
        std::wmemcpy(block, text_, size() + 1);
        if (onHeap()) delete[] text_;
        text_ = block;
        capacity_ = static_cast<int>(capacity);
    }

    // Replaces the text by `length` characters of `text`; constructors reserve exactly.
    void setText(const wchar_t* text, std::size_t length, bool exact) {
        if (overlaps(text)) {
            const std::wstring copy(text, length);
            setText(copy.data(), copy.size(), exact);
            return;
        }
        ensureRoom(static_cast<std::int64_t>(length) + 1, exact);
        std::wmemcpy(text_, text, length);
        text_[length] = L'\0';
    }

    void appendText(const wchar_t* text, std::size_t length) {
        if (overlaps(text)) {
            const std::wstring copy(text, length);
            appendText(copy.data(), copy.size());
            return;
        }
        const std::size_t current = size();
        reserve(static_cast<std::int64_t>(length) + 1, false);
        std::wmemcpy(text_ + current, text, length);
        text_[current + length] = L'\0';
    }

    int capacity_ = 0;
    wchar_t inline_[InlineUnits];
    wchar_t* text_ = inline_;
};

}  // namespace vq
