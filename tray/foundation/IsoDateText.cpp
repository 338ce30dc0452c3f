// Reading a DateTime from the ISO-like texts of the agent and the event logs.
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

#include "foundation/CivilCalendar.h"
#include "foundation/DateTime.h"

namespace tray {

namespace {

// Years outside the span the record holds pass this check but fail as a conversion error when the
// record is set.
constexpr int EARLIEST_YEAR = 1900;
constexpr int LATEST_YEAR = 2500;
// More fraction digits than these change nothing a millisecond can show, and would overflow.
constexpr int MOST_FRACTION_DIGITS = 9;
constexpr const wchar_t* BLANKS = L"\n\r\t ";

[[noreturn]] void fail(const char* what) { throw std::logic_error(what); }

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool isBlank(wchar_t c) { return c != L'\0' && std::wstring(BLANKS).find(c) != std::wstring::npos; }

// Fields the text does not give stay 0, so "2024-03-05" alone means midnight.
struct ParsedDate {
    std::tm wall{};
    double fraction = 0;
    bool hasOffset = false;
    int offsetMinutes = 0;
};

class IsoDateReader {
public:
    explicit IsoDateReader(std::wstring text) : text_(std::move(text)) {}

    // The parts are read in this order: date, optional "T", optional time, optional zone, then
    // trailing blanks. Any character left after that fails.
    ParsedDate read() {
        ParsedDate date;
        readDate(date.wall);
        skipBlanks();
        // A "T" must be followed by a time, so "2024-03-05T" fails while "2024-03-05" is accepted.
        if (peek() == L'T') {
            ++at_;
            skipBlanks();
            if (!isDigit(peek())) fail("Conversion error");
        }
        if (isDigit(peek())) readTime(date);
        readZone(date);
        skipBlanks();
        if (!atEnd()) fail("Conversion error");
        return date;
    }

private:
    bool atEnd() const { return at_ >= text_.size(); }
    wchar_t peek() const { return atEnd() ? L'\0' : text_[at_]; }
    void skipBlanks() {
        while (isBlank(peek())) ++at_;
    }

    // At most `count` digits as one decimal number.
    int readDigits(int count) {
        int value = 0;
        // Reading stops at `count` digits or at a non-digit. This is what makes separators
        // optional: "20240305" reads as year 2024, month 03, day 05.
        for (int read = 0; read < count && isDigit(peek()); ++read, ++at_) value = value * 10 + (peek() - L'0');
        return value;
    }

    // An optional separator, after which a digit must follow.
    void skipSeparator(wchar_t separator) {
        if (peek() != separator) return;
        ++at_;
        if (!isDigit(peek())) fail("Conversion error");
    }

    void readDate(std::tm& wall) {
        // A year written with fewer digits is taken as it stands, so "99-01-01" gives 99 and fails
        // the range check.
        const int year = readDigits(4);
        if (year < EARLIEST_YEAR || year > LATEST_YEAR) fail("Conversion error - invalid year");
        if (peek() == L'-') ++at_;
        if (!isDigit(peek())) fail("Conversion error");
        const int month = readDigits(2);
        if (month < 1 || month > 12) fail("Conversion error - invalid month");
        if (peek() == L'-') ++at_;
        if (!isDigit(peek())) fail("Conversion error");
        const int day = readDigits(2);
        // The day is checked against the length of that month in that year.
        if (day < 1 || day > daysInMonth(year, month)) fail("Conversion error - invalid day");
        wall.tm_year = year - 1900;
        wall.tm_mon = month - 1;
        wall.tm_mday = day;
    }

    // hh[:mm[:ss]] and a fraction after the last field.
    void readTime(ParsedDate& date) {
        date.wall.tm_hour = readDigits(2);
        if (date.wall.tm_hour > 23) fail("Conversion error - invalid hour");
        // An hour alone, such as "10", gives 10:00:00.
        if (atEnd()) return;
        skipSeparator(L':');
        // The separator, when present, must be followed by a digit, so "10:" fails in
        // skipSeparator.
        if (isDigit(peek())) {
            date.wall.tm_min = readDigits(2);
            if (date.wall.tm_min > 59) fail("Conversion error - invalid minute");
            if (atEnd()) return;
            skipSeparator(L':');
            if (isDigit(peek())) {
                date.wall.tm_sec = readDigits(2);
                if (date.wall.tm_sec > 59) fail("Conversion error - invalid second");
            }
        }
        // The fraction always counts as part of a second, whichever field it follows: "10.5" gives
        // 10:00:00 and 0.5 s.
        readFraction(date);
    }

    void readFraction(ParsedDate& date) {
        if (peek() != L'.') return;
        skipSeparator(L'.');
        std::int64_t number = 0;
        std::int64_t scale = 1;
        // For ".1234567891234", nine digits give number 123456789 and scale 10^9, so the fraction
        // is 0.123456789; the rest of the digits are skipped.
        for (int read = 0; read < MOST_FRACTION_DIGITS && isDigit(peek()); ++read, ++at_) {
            number = number * 10 + (peek() - L'0');
            scale *= 10;
        }
        while (isDigit(peek())) ++at_;
        date.fraction = static_cast<double>(number) / static_cast<double>(scale);
    }

    // Blanks may stand before the zone. "Z" sets an offset of 0 that is kept, so the time is
    // written back with "Z".
    void readZone(ParsedDate& date) {
        skipBlanks();
        const wchar_t sign = peek();
        if (sign == L'Z') {
            ++at_;
            date.hasOffset = true;
            date.offsetMinutes = 0;
            return;
        }
        if (sign != L'+' && sign != L'-') return;
        ++at_;
        if (!isDigit(peek())) fail("Conversion error");
        const int hours = readDigits(2);
        if (hours > 23) fail("Conversion error - invalid hour");
        skipSeparator(L':');
        // The minutes are optional: "+05" gives 300, "+0530" gives 330, and "-08:00" gives -480.
        const int minutes = readDigits(2);
        // A zone's minutes go up to 60 itself, one more than a time's.
        if (minutes > 60) fail("Conversion error - invalid minute");
        date.hasOffset = true;
        date.offsetMinutes = (hours * 60 + minutes) * (sign == L'-' ? -1 : 1);
    }

    std::wstring text_;
    std::size_t at_ = 0;
};

// Blanks are removed from both ends; an all-blank text becomes empty.
std::wstring trimmed(const wchar_t* text) {
    std::wstring out(text);
    const std::size_t first = out.find_first_not_of(BLANKS);
    if (first == std::wstring::npos) return std::wstring();
    return out.substr(first, out.find_last_not_of(BLANKS) - first + 1);
}

}  // namespace

void DateTime::fromIsoString(const wchar_t* text) {
    if (text == nullptr) throw std::logic_error("szDate parameter cannot be null");
    // Clearing happens before parsing, so a failed parse leaves no earlier time in the record.
    clear();
    const std::wstring date = trimmed(text);
    if (date.empty()) fail("Conversion error");
    const ParsedDate parsed = IsoDateReader(date).read();
    // Only a text with a zone keeps its written wall time and offset; any other text is read as
    // local time.
    if (parsed.hasOffset)
        setFromUtcOffset(parsed.wall, parsed.offsetMinutes, parsed.fraction);
    else
        setFromLocal(parsed.wall, parsed.fraction);
}

void DateTime::fromIsoString(const std::wstring& text) { fromIsoString(text.c_str()); }

}  // namespace tray
