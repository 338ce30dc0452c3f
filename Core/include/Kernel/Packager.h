#pragma once
// The byte buffer every message and command is serialised through, and the field kinds it knows.
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

class Container;

// What one pass over a container does.
enum class SerializeMode : std::uint8_t {
    Size = 0,   // count the bytes, touch nothing
    Write = 1,  // store the fields at the packager's position
    Read = 2,   // load the fields from the packager's position
};

// How one field travels. The numbers are part of the format shared with the agent.
enum class FieldKind : std::uint8_t {
    Raw = 0,              // a given number of bytes, as they are
    UInt8 = 1,
    UInt16 = 2,           // little-endian, as every integer unless named otherwise
    UInt32 = 3,
    UInt64 = 4,
    UInt16BigEndian = 5,
    UInt64BigEndian = 6,
    Float32 = 7,          // IEEE 754, little-endian
    Float64 = 8,
    WideText = 9,         // 32-bit byte count, then UTF-16LE units; no terminator
    WideTextUpper = 10,   // as WideText, upper-cased when read
    NarrowText = 11,      // 32-bit byte count, then the narrow bytes
    Raw4 = 12,            // four bytes, as they are
};

// A growable byte buffer with a position. A write pass fills the packager's own buffer; a read pass
// runs over received bytes that the packager only borrows for that pass.
//
// Every field access is bounded: a field that would run past the end of the buffer it works on
// (a text or list count taken from the wire included) stores or loads nothing and marks the pass
// as failed, and every later field of that pass does nothing. A failed pass reports 0 as a whole,
// so no half-read message is ever handed on and no access leaves a buffer.
class CPackager {
public:
    // Size pass over the container; makes the own buffer at least that large (it never shrinks,
    // and its old contents are not kept when it grows); position 0.
    void prepare(Container& container);
    // Write pass at the position; the byte count written, 0 when the pass failed.
    std::uint32_t pack(Container& container);
    // Read pass (through `serialize` for the same version, else `serializeVersion` with `version`);
    // the byte count read, 0 when the object could not be read.
    std::uint32_t unpack(Container& container, bool resetPosition, bool sameVersion,
                         std::uint16_t version);
    // Releases the own buffer and forgets any borrowed bytes.
    void reset();

    // Read passes run over these bytes, and only the first `length` of them, until `endBorrow`.
    void borrow(const std::uint8_t* bytes, std::uint32_t length);
    void endBorrow();

    const std::uint8_t* data() const { return buffer_.empty() ? nullptr : buffer_.data(); }
    std::uint32_t getCapacity() const { return static_cast<std::uint32_t>(buffer_.size()); }
    std::uint32_t getPosition() const { return position_; }
    bool failed() const { return failed_; }

    // One field of one kind in one pass. Each returns the field's byte count, which is also what
    // the position advanced by; a kind the field's type does not take (or a kind above 12) moves
    // nothing and gives 0.
    std::uint32_t integerField(SerializeMode mode, std::uint64_t& value, FieldKind kind);
    std::uint32_t floatField(SerializeMode mode, double& value, FieldKind kind);
    std::uint32_t wideTextField(SerializeMode mode, std::wstring& text, FieldKind kind);
    std::uint32_t narrowTextField(SerializeMode mode, std::string& text, FieldKind kind);
    std::uint32_t rawField(SerializeMode mode, std::vector<std::uint8_t>& bytes,
                           std::uint32_t length);
    // The element count of a list. On read, a count whose elements (each at least
    // `smallestElement` bytes, and at least one) cannot fit in the bytes left fails the pass.
    std::uint32_t listCount(SerializeMode mode, std::uint32_t& count,
                            std::uint32_t smallestElement);

private:
    std::uint32_t fixedField(SerializeMode mode, std::uint64_t& value, std::uint32_t width,
                             bool bigEndian);
    // Texts travel as a 32-bit byte count and the bytes. The size of such a field (0, and the pass
    // failed, when it cannot be counted); the write of one; and the read of one, which gives the
    // counted bytes and passes the field, or null when they are not all there.
    std::uint32_t countedSize(std::uint64_t byteCount);
    std::uint32_t writeCounted(const std::string& bytes);
    // A wide text's write, its UTF-16LE units encoded in place.
    std::uint32_t writeWideText(const std::wstring& text);
    const std::uint8_t* readCounted(std::uint64_t& byteCount);
    // Where `length` bytes may be stored or loaded at the position; null (and the pass failed)
    // when they do not fit.
    std::uint8_t* writable(std::uint64_t length);
    const std::uint8_t* readable(std::uint64_t length);
    std::uint64_t remaining() const;
    std::uint32_t fail();

    std::vector<std::uint8_t> buffer_;
    std::uint32_t position_ = 0;
    const std::uint8_t* borrowed_ = nullptr;
    std::uint32_t borrowedLength_ = 0;
    bool borrowing_ = false;
    bool failed_ = false;
};

}  // namespace vq
