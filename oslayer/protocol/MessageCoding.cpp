/*
 * Holds the out-of-line field codings for MessageWriter and MessageReader. Byte strings travel as
 * a 32-bit count followed by the bytes, texts as their UTF-16LE bytes in a byte string, and text
 * lists as a count followed by each text. The reader advances position_ only through take, which
 * throws ProtocolError when a field would run past the body; expectEnd then rejects any bytes left
 * over.
 */
#include "protocol/MessageCoding.h"

#include "os/Text.h"

namespace os::protocol {

MessageWriter& MessageWriter::operator()(const std::string& bytes) {
    (*this)(static_cast<std::uint32_t>(bytes.size()));
    body_ += bytes;
    return *this;
}

MessageWriter& MessageWriter::operator()(const std::wstring& text) { return (*this)(toUtf16le(text)); }

MessageWriter& MessageWriter::operator()(const std::vector<std::wstring>& texts) {
    (*this)(static_cast<std::uint32_t>(texts.size()));
    for (const std::wstring& text : texts) (*this)(text);
    return *this;
}

const char* MessageReader::take(std::size_t count) {
    // Comparing against the remaining length, rather than adding count to position_, means a huge
    // count cannot overflow. position_ never passes the body's size, so the subtraction cannot
    // wrap.
    if (count > body_.size() - position_) throw ProtocolError("message ends inside a field");
    const char* start = body_.data() + position_;
    position_ += count;
    return start;
}

// Any nonzero byte reads as true.
void MessageReader::operator()(bool& value) { value = next<std::uint8_t>() != 0; }

void MessageReader::operator()(std::string& bytes) {
    const auto count = next<std::uint32_t>();
    bytes.assign(take(count), count);
}

void MessageReader::operator()(std::wstring& text) {
    std::string wire;
    (*this)(wire);
    // Each UTF-16 code unit is two bytes, so an odd count cannot be text.
    if (wire.size() % 2 != 0) throw ProtocolError("text of an odd byte count");
    text = fromUtf16le(wire.data(), wire.size());
}

void MessageReader::operator()(std::vector<std::wstring>& texts) {
    const auto count = next<std::uint32_t>();
    texts.clear();
    // Not reserved from the count: a count beyond the message ends in a ProtocolError, not in a
    // huge allocation.
    for (std::uint32_t i = 0; i < count; ++i) (*this)(texts.emplace_back());
}

void MessageReader::expectEnd() const {
    if (position_ != body_.size()) throw ProtocolError("message longer than its fields");
}

}  // namespace os::protocol
