/*
 * Implements the test-side wire helpers. ByteWriter appends little-endian numbers, UTF-16LE texts
 * and raw blocks to one byte vector. decode reads a header of three 16-bit numbers and then walks
 * a layout signature letter by letter, pulling each field through a bounds-checked Reader into
 * Tokens. Recorder and Filler build the same kind of Tokens from a message's own fields, so a test
 * can compare what a message holds with what its packed bytes decode to. Token equality and
 * printing serve those comparisons and their failure messages.
 */
#include "WireTokens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace kerneltest {

// Writes the lowest `width` bytes of value, least significant first, and drops any higher bits;
// e.g. 0x1234 with width 2 gives 0x34 then 0x12.
ByteWriter& ByteWriter::little(std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return *this;
}

// Low byte then high byte of each character, keeping only its low 16 bits; e.g. L"A" gives 0x41,
// 0x00.
Bytes utf16(const std::wstring& text) {
    Bytes units;
    for (wchar_t c : text) {
        units.push_back(static_cast<std::uint8_t>(c));
        units.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return units;
}

ByteWriter& ByteWriter::text(const std::wstring& text) {
    // The count is in bytes, two per character: L"ab" writes 4 as a 32-bit number, then 61 00 62
    // 00.
    return u32(2 * text.size()).raw(utf16(text));
}

ByteWriter& ByteWriter::raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// Compares all four members exactly, the double included, so two float tokens match only when
// their values are identical.
bool Token::operator==(const Token& other) const {
    return kind == other.kind && number == other.number && real == other.real &&
           bytes == other.bytes;
}

std::ostream& operator<<(std::ostream& out, const Token& token) {
    if (token.kind == 't') {
        // The text itself, so that a failure shows which text stands where.
        out << "t:\"";
        for (std::size_t i = 0; i + 1 < token.bytes.size(); i += 2) {
            const unsigned unit = token.bytes[i] | (token.bytes[i + 1] << 8);
            if (unit >= 0x20 && unit < 0x7F) {
                out << static_cast<char>(unit);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unit);
                out << escaped;
            }
        }
        return out << '"';
    }
    // Other kinds print as letter:number, adding /real only when it is non-zero and the byte count
    // only when there are bytes; e.g. a 'd' token of 7 prints d:7.
    out << token.kind << ':' << token.number;
    if (token.real != 0) {
        out << '/' << token.real;
    }
    if (!token.bytes.empty()) {
        out << '/' << token.bytes.size() << " bytes";
    }
    return out;
}

namespace {

// Reads its bytes front to back from position_. A read that would run past the end returns false
// without moving, so position() still tells how far decoding got.
class Reader {
public:
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}

    bool number(int width, std::uint64_t& value) {
        // Subtracting before comparing keeps position_ + width from overflowing; position_ never
        // passes the size, so the difference cannot wrap.
        if (bytes_.size() - position_ < static_cast<std::size_t>(width)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < width; ++i) {
            value |= static_cast<std::uint64_t>(bytes_[position_ + i]) << (8 * i);
        }
        position_ += width;
        return true;
    }

    // The length comes from the decoded data itself, so the same subtraction-first check keeps a
    // huge count from reading past the end.
    bool block(std::uint64_t length, Bytes& out) {
        if (bytes_.size() - position_ < length) {
            return false;
        }
        out.assign(bytes_.begin() + position_, bytes_.begin() + position_ + length);
        position_ += length;
        return true;
    }

    std::size_t position() const { return position_; }

private:
    // Held by reference: the Reader must not outlive the bytes it was built on.
    const Bytes& bytes_;
    std::size_t position_ = 0;
};

// Byte width of an integer letter; 'q' takes the default of 8, and only b, w, d and q are passed
// in.
int widthOf(char letter) {
    switch (letter) {
        case 'b': return 1;
        case 'w': return 2;
        case 'd': return 4;
        default: return 8;
    }
}

// Decodes the signature from `at` to its end or to the ']' that closes a list.
bool decodeFields(Reader& reader, const std::string& signature, std::size_t& at,
                  std::vector<Token>& tokens) {
    while (at < signature.size()) {
        // The letter is consumed before the dispatch, so on ']' `at` already points past it and
        // the caller resumes after the list.
        const char letter = signature[at++];
        Token token(letter);
        switch (letter) {
            case ' ':
                continue;
            case ']':
                return true;
            case 'b': case 'w': case 'd': case 'q':
                if (!reader.number(widthOf(letter), token.number)) return false;
                break;
            case 'f': {
                std::uint64_t bits = 0;
                if (!reader.number(8, bits)) return false;
                std::memcpy(&token.real, &bits, sizeof bits);
                break;
            }
            case 't': {
                std::uint64_t count = 0;
                if (!reader.number(4, count) || !reader.block(count, token.bytes)) return false;
                break;
            }
            // A raw block is read only when the two tokens just before it, taken as flag and
            // length, are both non-zero, and its length is the last token's number; e.g. "d d r"
            // over 1, 3 reads three bytes. Otherwise the 'r' token has no bytes and nothing is
            // read.
            case 'r': {
                const std::size_t n = tokens.size();
                const bool present =
                    n >= 2 && tokens[n - 2].number != 0 && tokens[n - 1].number != 0;
                if (present && !reader.block(tokens[n - 1].number, token.bytes)) return false;
                break;
            }
            // The '[' token is pushed before its elements, the same order Recorder uses. Each
            // element rewinds `at` to elementStart and re-reads the inner signature, and the
            // recursive call returns at the closing ']'.
            case '[': {
                if (!reader.number(4, token.number)) return false;
                tokens.push_back(token);
                const std::size_t elementStart = at;
                for (std::uint64_t i = 0; i < token.number; ++i) {
                    at = elementStart;
                    if (!decodeFields(reader, signature, at, tokens)) return false;
                }
                // With a count of zero the recursion never ran and `at` still sits at the element
                // start, so it is moved past the next ']' found by search.
                if (token.number == 0) {
                    at = signature.find(']', elementStart) + 1;
                }
                // Continues rather than breaks, because the '[' token was already pushed above.
                continue;
            }
            default:
                // An unknown letter stops decoding and marks the result incomplete.
                return false;
        }
        tokens.push_back(token);
    }
    return true;
}

}  // namespace

Decoded decode(const Bytes& bytes, const std::string& signature) {
    Decoded decoded;
    Reader reader(bytes);
    std::uint64_t version = 0, senderId = 0, type = 0;
    // Fewer than six bytes end the decode before any field, leaving the header and consumed at
    // zero and complete false.
    if (!reader.number(2, version) || !reader.number(2, senderId) || !reader.number(2, type)) {
        return decoded;
    }
    decoded.version = static_cast<std::uint16_t>(version);
    decoded.senderId = static_cast<std::uint16_t>(senderId);
    decoded.type = static_cast<std::uint16_t>(type);
    std::size_t at = 0;
    decoded.complete = decodeFields(reader, signature, at, decoded.fields);
    // Counts the header and every field read, so a test can check that no bytes were left over
    // after a complete decode.
    decoded.consumed = reader.position();
    return decoded;
}

void Recorder::operator()(const double& field) {
    tokens.push_back(Token{'f', 0, field});
}

void Recorder::operator()(const std::wstring& field) {
    tokens.push_back(Token{'t', 0, 0, utf16(field)});
}

void Recorder::operator()(const vq::RawField& field) {
    // Keeps at most `length` bytes, and fewer when the vector is shorter, so the token holds only
    // the bytes the field declares.
    const std::size_t length = std::min<std::size_t>(field.length, field.bytes.size());
    tokens.push_back(Token{'r', 0, 0, Bytes(field.bytes.begin(), field.bytes.begin() + length)});
}

// Maps sizeof of an integer type to its letter; 8 and any other width become 'q'.
char Recorder::letterFor(std::size_t width) {
    switch (width) {
        case 1: return 'b';
        case 2: return 'w';
        case 4: return 'd';
        default: return 'q';
    }
}

void Filler::operator()(double& field) {
    // The quarter keeps a float apart from an integer field holding the same counter value; e.g.
    // counter 3 gives 3.25.
    field = static_cast<double>(next()) + 0.25;
    Recorder::operator()(field);
}

void Filler::operator()(std::wstring& field) {
    // A character beyond ASCII, still one UTF-16 unit.
    field = L"t" + std::to_wstring(next()) + L"\u00e9";
    Recorder::operator()(field);
}

// Taken by value, so it is the copy that is resized to `length` and filled before it is recorded.
void Filler::operator()(vq::RawField field) {
    field.bytes.resize(field.length);
    for (std::size_t i = 0; i < field.bytes.size(); ++i) {
        // Byte i becomes i*7+3 cut to 8 bits (3, 10, 17, ...); unlike the other fields, this
        // pattern does not draw on the counter.
        field.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    Recorder::operator()(field);
}

Bytes packed(vq::Container& container) {
    // pack() returns the packed length; a length of zero gives an empty vector without reading the
    // buffer.
    const std::uint32_t length = container.pack();
    const std::uint8_t* buffer = container.getBuffer();
    return length == 0 ? Bytes() : Bytes(buffer, buffer + length);
}

}  // namespace kerneltest
