#pragma once
// How the fields of the daemon's messages travel, and the one walk over a message's fields that
// both ends of a connection take. Each message is a struct that names its fields once, in the
// order they travel:
//
//     template <class Field> void fields(Field&& field) { field(a); field(b); ... }
//
// MessageWriter writes a message by that list and MessageReader reads it back by the same list,
// so a request's sender (the layer's client functions) and its handler in the daemon cannot
// disagree on its fields; likewise for the reply.
//
// Field kinds: integers of 8 to 64 bits, little-endian (a bool is an 8-bit 0 or 1, an enumeration
// its underlying integer); byte strings, a 32-bit count and the bytes; texts, their UTF-16LE bytes
// as a byte string; lists of texts, a 32-bit count and each text; and messages within messages, as
// their own fields; lists of messages, a 32-bit count and each message.
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "protocol/Protocol.h"
#include "os/ByteOrder.h"

namespace os::protocol {

// The fields of a reply that carries none.
struct NoFields {
    template <class Field> void fields(Field&&) {}
};

class MessageWriter {
public:
    MessageWriter() = default;
    // A request body, its kind written.
    explicit MessageWriter(RequestKind kind) { (*this)(kind); }

    template <class Integer, std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, int> = 0>
    MessageWriter& operator()(Integer value) {
        appendLittleEndian(body_, value);
        return *this;
    }
    MessageWriter& operator()(bool value) { return (*this)(static_cast<std::uint8_t>(value ? 1 : 0)); }
    template <class Enumeration, std::enable_if_t<std::is_enum_v<Enumeration>, int> = 0>
    MessageWriter& operator()(Enumeration value) {
        return (*this)(static_cast<std::underlying_type_t<Enumeration>>(value));
    }
    MessageWriter& operator()(const std::string& bytes);
    MessageWriter& operator()(const std::wstring& text);
    MessageWriter& operator()(const std::vector<std::wstring>& texts);
    template <class Message, class = decltype(std::declval<Message&>().fields(std::declval<MessageWriter&>()))>
    MessageWriter& operator()(Message& message) {
        message.fields(*this);
        return *this;
    }
    template <class Message, class = decltype(std::declval<Message&>().fields(std::declval<MessageWriter&>()))>
    MessageWriter& operator()(std::vector<Message>& messages) {
        (*this)(static_cast<std::uint32_t>(messages.size()));
        for (Message& message : messages) (*this)(message);
        return *this;
    }

    // The status in front of a reply's fields.
    MessageWriter& u32(std::uint32_t value) { return (*this)(value); }

    const std::string& body() const { return body_; }

private:
    std::string body_;
};

// Reads the fields of one body in order; throws ProtocolError when the body ends early.
class MessageReader {
public:
    explicit MessageReader(std::string body) : body_(std::move(body)) {}

    template <class Integer, std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, int> = 0>
    void operator()(Integer& value) {
        value = loadLittleEndian<Integer>(take(sizeof(Integer)));
    }
    void operator()(bool& value);
    template <class Enumeration, std::enable_if_t<std::is_enum_v<Enumeration>, int> = 0>
    void operator()(Enumeration& value) {
        std::underlying_type_t<Enumeration> number{};
        (*this)(number);
        value = static_cast<Enumeration>(number);
    }
    void operator()(std::string& bytes);
    void operator()(std::wstring& text);
    void operator()(std::vector<std::wstring>& texts);
    template <class Message, class = decltype(std::declval<Message&>().fields(std::declval<MessageReader&>()))>
    void operator()(Message& message) {
        message.fields(*this);
    }
    template <class Message, class = decltype(std::declval<Message&>().fields(std::declval<MessageReader&>()))>
    void operator()(std::vector<Message>& messages) {
        const auto count = next<std::uint32_t>();
        messages.clear();
        // Not reserved from the count: a count beyond the message ends in a ProtocolError.
        for (std::uint32_t i = 0; i < count; ++i) (*this)(messages.emplace_back());
    }

    // The kind in front of a request's fields, and the status in front of a reply's.
    std::uint16_t u16() { return next<std::uint16_t>(); }
    std::uint32_t u32() { return next<std::uint32_t>(); }

    // Throws ProtocolError when fields are left over.
    void expectEnd() const;

private:
    template <class Integer>
    Integer next() {
        Integer value = 0;
        (*this)(value);
        return value;
    }
    const char* take(std::size_t count);

    std::string body_;
    std::size_t position_ = 0;
};

// The body of a request: its kind, then its fields.
template <class Request>
MessageWriter requestMessage(Request& request) {
    MessageWriter message(Request::KIND);
    message(request);
    return message;
}

// A message that makes up the rest of a body; ProtocolError when the body holds more or less.
template <class Message>
Message readWhole(MessageReader& reader) {
    Message message{};
    reader(message);
    reader.expectEnd();
    return message;
}

// Whether a reply of `status` carries the fields of the request's reply: a success does, and any
// status does for a request that declares ANSWERS_WITH_EVERY_STATUS.
template <class Request, class = void>
constexpr bool answersWithEveryStatus = false;
template <class Request>
constexpr bool answersWithEveryStatus<Request, std::void_t<decltype(Request::ANSWERS_WITH_EVERY_STATUS)>> =
    Request::ANSWERS_WITH_EVERY_STATUS;

template <class Request>
bool replyCarriesFields(std::uint32_t status) {
    return status == 0 || answersWithEveryStatus<Request>;
}

}  // namespace os::protocol
