/*
 * Packs message containers into bytes and unpacks them, driven by the container's serialize pass
 * in one of three modes: Size measures, Write fills the packager's own buffer, and Read takes from
 * that buffer or from borrowed bytes. Each field helper advances position_ by what it handled and
 * returns that count. When bytes run out or a value cannot be encoded, it sets failed_ and returns
 * 0, and pack and unpack then report 0 for the whole pass. prepare must run before pack so the
 * buffer is large enough.
 */
#include "Kernel/Packager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Kernel/Container.h"
#include "os/ByteOrder.h"
#include "os/Text.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr std::uint32_t kCountBytes = 4;  // the 32-bit count in front of a text or a list
constexpr std::uint64_t kMaxFieldBytes = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// Measures the container first and grows the buffer only when it is too small, so a buffer reused
// across messages never shrinks here; reset releases it.
void CPackager::prepare(Container& container) {
    const std::uint32_t size = container.serialize(SerializeMode::Size);
    if (buffer_.size() < size) {
        buffer_ = std::vector<std::uint8_t>(size);
    }
    position_ = 0;
    failed_ = false;
}

std::uint32_t CPackager::pack(Container& container) {
    const std::uint32_t count = container.serialize(SerializeMode::Write);
    // A failure anywhere in the pass clears the whole result, even though the fields before it
    // returned their counts.
    return failed_ ? 0 : count;
}

std::uint32_t CPackager::unpack(Container& container, bool resetPosition, bool sameVersion,
                                std::uint16_t version) {
    if (resetPosition) {
        position_ = 0;
    }
    failed_ = false;
    // When the data comes from another version, serializeVersion is given that version to read
    // with.
    const std::uint32_t count = sameVersion
                                    ? container.serialize(SerializeMode::Read)
                                    : container.serializeVersion(SerializeMode::Read, version);
    return failed_ ? 0 : count;
}

void CPackager::reset() {
    buffer_ = std::vector<std::uint8_t>();
    position_ = 0;
    endBorrow();
}

// A null pointer is taken as an empty source of length 0. Borrowing stays on until endBorrow or
// reset, and while it is on, every write fails.
void CPackager::borrow(const std::uint8_t* bytes, std::uint32_t length) {
    borrowed_ = bytes;
    borrowedLength_ = bytes != nullptr ? length : 0;
    borrowing_ = true;
}

void CPackager::endBorrow() {
    borrowed_ = nullptr;
    borrowedLength_ = 0;
    borrowing_ = false;
}

std::uint32_t CPackager::fail() {
    failed_ = true;
    return 0;
}

// The length left after position_ in whichever source is in use; it is 0 once position_ is at or
// past the end, so the subtraction never wraps.
std::uint64_t CPackager::remaining() const {
    const std::uint64_t limit = borrowing_ ? borrowedLength_ : buffer_.size();
    return position_ < limit ? limit - position_ : 0;
}

std::uint8_t* CPackager::writable(std::uint64_t length) {
    // Writes only ever go to the own buffer; received bytes are never changed.
    if (failed_ || borrowing_ || length > remaining()) {
        fail();
        return nullptr;
    }
    return buffer_.data() + position_;
}

// Returns where the next length bytes start without moving position_; callers advance it after
// using the bytes. A failed pass keeps failing, so later fields read nothing.
const std::uint8_t* CPackager::readable(std::uint64_t length) {
    if (failed_ || length > remaining()) {
        fail();
        return nullptr;
    }
    return (borrowing_ ? borrowed_ : buffer_.data()) + position_;
}

// Handles every fixed-width integer. Size returns the width without touching data, Write stores
// the low width bytes of value, and Read replaces value. With width 2, the value 0x1234 is written
// little-endian as 34 12.
std::uint32_t CPackager::fixedField(SerializeMode mode, std::uint64_t& value, std::uint32_t width,
                                    bool bigEndian) {
    if (mode == SerializeMode::Size) {
        return width;
    }
    if (mode == SerializeMode::Write) {
        std::uint8_t* out = writable(width);
        if (out == nullptr) {
            return 0;
        }
        bigEndian ? os::storeBigEndian(out, value, width) : os::storeLittleEndian(out, value, width);
    } else {
        const std::uint8_t* in = readable(width);
        if (in == nullptr) {
            return 0;
        }
        value = bigEndian ? os::loadBigEndian(in, width) : os::loadLittleEndian(in, width);
    }
    position_ += width;
    return width;
}

// Size of a counted field, which is the 4-byte count plus its bytes; a total over 32 bits fails
// the pass. A 10-byte text measures 14.
std::uint32_t CPackager::countedSize(std::uint64_t byteCount) {
    const std::uint64_t size = kCountBytes + byteCount;
    return size <= kMaxFieldBytes ? static_cast<std::uint32_t>(size) : fail();
}

std::uint32_t CPackager::writeCounted(const std::string& bytes) {
    std::uint8_t* out = writable(kCountBytes + static_cast<std::uint64_t>(bytes.size()));
    if (out == nullptr) {
        return 0;
    }
    os::storeLittleEndian(out, bytes.size(), kCountBytes);
    std::copy(bytes.begin(), bytes.end(), out + kCountBytes);
    const auto count = static_cast<std::uint32_t>(kCountBytes + bytes.size());
    position_ += count;
    return count;
}

std::uint32_t CPackager::writeWideText(const std::wstring& text) {
    std::uint8_t* out = writable(kCountBytes);
    if (out == nullptr) {
        return 0;
    }
    // The units go straight behind the count, which follows once they are known; a text that does
    // not fit in what is left fails the pass as any field would.
    const std::size_t byteCount = os::storeUtf16le(text, out + kCountBytes, remaining() - kCountBytes);
    if (byteCount == os::TEXT_DOES_NOT_FIT) {
        return fail();
    }
    os::storeLittleEndian(out, byteCount, kCountBytes);
    const auto count = static_cast<std::uint32_t>(kCountBytes + byteCount);
    position_ += count;
    return count;
}

// Reads the 4-byte count, then checks that the count and the body both fit from the same position
// before moving past them; the pointer returned is to the body.
const std::uint8_t* CPackager::readCounted(std::uint64_t& byteCount) {
    const std::uint8_t* in = readable(kCountBytes);
    if (in == nullptr) {
        return nullptr;
    }
    byteCount = os::loadLittleEndian(in, kCountBytes);
    if (readable(kCountBytes + byteCount) == nullptr) {
        return nullptr;
    }
    position_ += static_cast<std::uint32_t>(kCountBytes + byteCount);
    return in + kCountBytes;
}

// Chooses the width and byte order from the kind; a kind that is not an integer returns 0 without
// failing the pass.
std::uint32_t CPackager::integerField(SerializeMode mode, std::uint64_t& value, FieldKind kind) {
    switch (kind) {
        case FieldKind::UInt8: return fixedField(mode, value, 1, false);
        case FieldKind::UInt16: return fixedField(mode, value, 2, false);
        case FieldKind::UInt32: return fixedField(mode, value, 4, false);
        case FieldKind::UInt64: return fixedField(mode, value, 8, false);
        case FieldKind::UInt16BigEndian: return fixedField(mode, value, 2, true);
        case FieldKind::UInt64BigEndian: return fixedField(mode, value, 8, true);
        // Four bytes as they lie in memory; the agent's hosts are little-endian, as this one.
        case FieldKind::Raw4: return fixedField(mode, value, 4, false);
        default: return 0;
    }
}

// Moves floats through their bit patterns so the bytes are exact. A Float32 taken from a double
// loses precision in the cast to float, and on read, value changes only if the read succeeded.
std::uint32_t CPackager::floatField(SerializeMode mode, double& value, FieldKind kind) {
    if (kind == FieldKind::Float32) {
        const float single = static_cast<float>(value);
        std::uint32_t bits32 = 0;
        std::memcpy(&bits32, &single, sizeof bits32);
        std::uint64_t bits = bits32;
        const std::uint32_t count = fixedField(mode, bits, sizeof bits32, false);
        if (mode == SerializeMode::Read && count != 0) {
            bits32 = static_cast<std::uint32_t>(bits);
            float read = 0;
            std::memcpy(&read, &bits32, sizeof read);
            value = read;
        }
        return count;
    }
    if (kind == FieldKind::Float64) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        const std::uint32_t count = fixedField(mode, bits, sizeof bits, false);
        if (mode == SerializeMode::Read && count != 0) {
            std::memcpy(&value, &bits, sizeof value);
        }
        return count;
    }
    return 0;
}

// Texts go out as UTF-16LE behind a 4-byte byte count. Size counts 2 bytes per UTF-16 unit, so a
// character that needs a surrogate pair counts 4. WideTextUpper also upper-cases what it reads.
std::uint32_t CPackager::wideTextField(SerializeMode mode, std::wstring& text, FieldKind kind) {
    if (kind != FieldKind::WideText && kind != FieldKind::WideTextUpper) {
        return 0;
    }
    if (mode == SerializeMode::Size) {
        return countedSize(2 * static_cast<std::uint64_t>(os::utf16Length(text)));
    }
    if (mode == SerializeMode::Write) {
        return writeWideText(text);
    }
    std::uint64_t byteCount = 0;
    const std::uint8_t* units = readCounted(byteCount);
    if (units == nullptr) {
        return 0;
    }
    // An odd count leaves its last byte unread, but the position still passes it.
    text = os::fromUtf16le(units, static_cast<std::size_t>(byteCount & ~std::uint64_t{1}));
    if (kind == FieldKind::WideTextUpper) {
        vq::toUpper(text);
    }
    return static_cast<std::uint32_t>(kCountBytes + byteCount);
}

std::uint32_t CPackager::narrowTextField(SerializeMode mode, std::string& text, FieldKind kind) {
    if (kind != FieldKind::NarrowText) {
        return 0;
    }
    if (mode == SerializeMode::Size) {
        return countedSize(text.size());
    }
    if (mode == SerializeMode::Write) {
        return writeCounted(text);
    }
    std::uint64_t byteCount = 0;
    const std::uint8_t* bytes = readCounted(byteCount);
    if (bytes == nullptr) {
        return 0;
    }
    text.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(byteCount));
    return static_cast<std::uint32_t>(kCountBytes + byteCount);
}

// A block whose fixed length is set by its owner, with no count written. Length 0 writes nothing
// and empties the vector on read; a longer vector writes only its first length bytes.
std::uint32_t CPackager::rawField(SerializeMode mode, std::vector<std::uint8_t>& bytes,
                                  std::uint32_t length) {
    if (mode == SerializeMode::Size) {
        return length;
    }
    if (length == 0) {
        if (mode == SerializeMode::Read) {
            bytes.clear();
        }
        return 0;
    }
    if (mode == SerializeMode::Write) {
        // A block shorter than the length its owner announces cannot be sent as announced.
        if (bytes.size() < length) {
            return fail();
        }
        std::uint8_t* out = writable(length);
        if (out == nullptr) {
            return 0;
        }
        std::copy_n(bytes.begin(), length, out);
    } else {
        const std::uint8_t* in = readable(length);
        if (in == nullptr) {
            return 0;
        }
        bytes.assign(in, in + length);
    }
    position_ += length;
    return length;
}

// Reads or writes a list's 32-bit count. On read it rejects a count whose elements, at
// smallestElement bytes each (at least 1), could not fit in what is left, and it changes count
// only on success. For example, 1000 elements of 8 bytes need 8000 bytes remaining.
std::uint32_t CPackager::listCount(SerializeMode mode, std::uint32_t& count,
                                   std::uint32_t smallestElement) {
    std::uint64_t value = count;
    const std::uint32_t bytes = fixedField(mode, value, kCountBytes, false);
    if (mode == SerializeMode::Read && bytes != 0) {
        if (value * std::max<std::uint64_t>(smallestElement, 1) > remaining()) {
            return fail();
        }
        count = static_cast<std::uint32_t>(value);
    }
    return bytes;
}

}  // namespace vq
