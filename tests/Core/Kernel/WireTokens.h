#pragma once
// Test-side view of the wire format, written apart from the packager so that each checks the
// other: a writer for byte vectors built by hand from the field tables, a decoder that reads bytes
// by a layout signature, a filler that gives every field of a message a distinct value, and a
// recorder of the values a message holds.
//
// Layout signatures spell the fields after the header, one letter each (spaces are ignored):
//   b 8-bit, w 16-bit, d 32-bit, q 64-bit (little-endian), f 64-bit float, t UTF-16 text with its
//   32-bit byte count, [...] a list: 32-bit count, then each element as the signature inside,
//   r a raw block, present when the two numbers before it (flag, length) are both non-zero.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/Container.h"

namespace kerneltest {

using Bytes = std::vector<std::uint8_t>;

// UTF-16LE units of a text of the Basic Multilingual Plane, one unit per character.
Bytes utf16(const std::wstring& text);

class ByteWriter {
public:
    ByteWriter& u8(std::uint64_t value) { return little(value, 1); }
    ByteWriter& u16(std::uint64_t value) { return little(value, 2); }
    ByteWriter& u32(std::uint64_t value) { return little(value, 4); }
    ByteWriter& u64(std::uint64_t value) { return little(value, 8); }
    // The header: version, sender id, type.
    ByteWriter& header(std::uint16_t version, std::uint16_t senderId, std::uint16_t type) {
        return u16(version).u16(senderId).u16(type);
    }
    // The 32-bit byte count, then utf16(text).
    ByteWriter& text(const std::wstring& text);
    ByteWriter& raw(const Bytes& bytes);
    const Bytes& bytes() const { return bytes_; }

private:
    ByteWriter& little(std::uint64_t value, int width);
    Bytes bytes_;
};

// One field as it travels: its letter, and its number, float or bytes (texts and raw blocks).
// A list gives a '[' token holding its count, followed by its elements' tokens.
struct Token {
    explicit Token(char tokenKind, std::uint64_t tokenNumber = 0, double tokenReal = 0,
                   Bytes tokenBytes = {})
        : kind(tokenKind), number(tokenNumber), real(tokenReal), bytes(std::move(tokenBytes)) {}
    char kind;
    std::uint64_t number;
    double real;
    Bytes bytes;
    bool operator==(const Token& other) const;
};
std::ostream& operator<<(std::ostream& out, const Token& token);

struct Decoded {
    std::uint16_t version = 0;
    std::uint16_t senderId = 0;
    std::uint16_t type = 0;
    std::vector<Token> fields;
    std::size_t consumed = 0;  // bytes the header and the fields took
    bool complete = false;     // false when the bytes ran out
};

Decoded decode(const Bytes& bytes, const std::string& signature);

// Records the token every field it visits travels as, leaving the values alone. Use as the visitor
// of a class's `fields`; two objects of one class hold the same values when their tokens match.
class Recorder {
public:
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    void operator()(const T& field) {
        tokens.push_back(Token{letterFor(sizeof(T)), static_cast<std::uint64_t>(field)});
    }
    void operator()(const double& field);
    void operator()(const std::wstring& field);
    void operator()(const vq::RawField& field);
    template <class Element>
    void operator()(std::vector<Element>& list) {
        tokens.push_back(Token{'[', list.size()});
        for (Element& element : list) element.fields(*this);
    }

    std::vector<Token> tokens;

private:
    static char letterFor(std::size_t width);
};

// Gives every field it visits a new value (counting up from 1) and records the tokens that value
// must travel as. Use as the visitor of a class's `fields`.
class Filler : public Recorder {
public:
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    void operator()(T& field) {
        field = static_cast<T>(next());
        Recorder::operator()(field);
    }
    void operator()(double& field);
    void operator()(std::wstring& field);
    void operator()(vq::RawField field);
    template <class Element>
    void operator()(std::vector<Element>& list) {
        constexpr int kElements = 2;
        tokens.push_back(Token{'[', kElements});
        for (int i = 0; i < kElements; ++i) {
            list.emplace_back();
            list.back().fields(*this);
        }
    }

private:
    std::uint64_t next() { return ++counter_; }
    std::uint64_t counter_ = 0;
};

// The bytes a packed container holds.
Bytes packed(vq::Container& container);

}  // namespace kerneltest
