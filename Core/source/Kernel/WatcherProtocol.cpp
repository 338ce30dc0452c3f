/*
 * Lays out watcher requests: a fixed header of a 16-byte token and five 32-bit little-endian
 * fields, followed by a payload. A payload is a head of 32-bit words, in which each byte string
 * contributes only its length, followed by the bytes of all strings in order. Reading runs the
 * head pass first, then countsFit, then the string pass.
 */
#include "Kernel/WatcherProtocol.h"

#include <algorithm>

#include "Kernel/SharedSecret.h"
#include "os/ByteOrder.h"

namespace vq {

namespace {

// Where the header's fields lie behind the 16 bytes of the token.
constexpr std::size_t PAYLOAD_BYTES_AT = 16;
constexpr std::size_t REQUEST_ID_AT = 20;
constexpr std::size_t COMMAND_AT = 24;
constexpr std::size_t RESULT_AT = 28;
constexpr std::size_t OUT_VALUE_AT = 32;

}  // namespace

// Writes each field at a fixed offset, so the header spans 36 bytes, with the token at 0 and
// outValue at 32.
void WatcherRequestHeader::writeTo(std::uint8_t* bytes) const {
    std::copy(token.begin(), token.end(), bytes);
    os::storeLittleEndian(bytes + PAYLOAD_BYTES_AT, payloadBytes);
    os::storeLittleEndian(bytes + REQUEST_ID_AT, requestId);
    os::storeLittleEndian(bytes + COMMAND_AT, command);
    os::storeLittleEndian(bytes + RESULT_AT, result);
    os::storeLittleEndian(bytes + OUT_VALUE_AT, outValue);
}

// The inverse of writeTo; the caller must supply a whole header's bytes, which call ensures by
// checking the reply length.
WatcherRequestHeader WatcherRequestHeader::readFrom(const std::uint8_t* bytes) {
    WatcherRequestHeader header;
    std::copy(bytes, bytes + header.token.size(), header.token.begin());
    header.payloadBytes = os::loadLittleEndian<std::int32_t>(bytes + PAYLOAD_BYTES_AT);
    header.requestId = os::loadLittleEndian<std::uint32_t>(bytes + REQUEST_ID_AT);
    header.command = os::loadLittleEndian<std::uint32_t>(bytes + COMMAND_AT);
    header.result = os::loadLittleEndian<std::uint32_t>(bytes + RESULT_AT);
    header.outValue = os::loadLittleEndian<std::uint32_t>(bytes + OUT_VALUE_AT);
    return header;
}

namespace watcher {

namespace {

constexpr std::size_t WORD_BYTES = 4;

}  // namespace

ServiceNamePayload ServiceNamePayload::read(const std::uint8_t* payload, std::int32_t payloadBytes) {
    const auto length = static_cast<std::size_t>(std::max(payloadBytes, 0));
    return ServiceNamePayload{std::string(reinterpret_cast<const char*>(payload), length)};
}

void PayloadWriter::operator()(std::uint32_t word) { os::appendLittleEndian(head_, word); }

void PayloadWriter::operator()(std::int32_t word) { os::appendLittleEndian(head_, word); }

// A string adds its length to the head and its bytes to a separate tail; a 6-byte name puts 06 00
// 00 00 in the head and its six bytes after all the head words.
void PayloadWriter::operator()(const std::string& bytes) {
    os::appendLittleEndian(head_, static_cast<std::uint32_t>(bytes.size()));
    counted_ += bytes;
}

// A word past the available bytes reads as 0 and marks the head incomplete, while headBytes_ still
// advances.
std::uint32_t PayloadReader::nextWord() {
    const std::size_t at = headBytes_;
    headBytes_ += WORD_BYTES;
    if (headBytes_ > available_) {
        headWhole_ = false;
        return 0;
    }
    return os::loadLittleEndian<std::uint32_t>(payload_ + at);
}

void PayloadReader::operator()(std::uint32_t& word) {
    if (inHead_) word = nextWord();
}

void PayloadReader::operator()(std::int32_t& word) {
    if (inHead_) word = static_cast<std::int32_t>(nextWord());
}

// In the head pass a string only records its count and whether it lies in 0..MAX_COUNT; after
// countsFit it takes its bytes from the tail in the same order.
void PayloadReader::operator()(std::string& bytes) {
    if (inHead_) {
        const auto count = static_cast<std::int32_t>(nextWord());
        countsInRange_ = countsInRange_ && count >= 0 && count <= MAX_COUNT;
        counts_.push_back(count);
        return;
    }
    const auto count = static_cast<std::size_t>(counts_.at(countIndex_++));
    bytes.assign(reinterpret_cast<const char*>(payload_ + countedOffset_), count);
    countedOffset_ += count;
}

// Ends the head pass and succeeds only when every word was present, every count is in range, and
// the head plus all counts fits the available bytes; a 12-byte head with counts 4 and 6 needs 22
// bytes.
bool PayloadReader::countsFit() {
    inHead_ = false;
    if (!headWhole_ || !countsInRange_) return false;
    std::size_t end = headBytes_;
    for (std::int32_t count : counts_) end += static_cast<std::size_t>(count);
    countedOffset_ = headBytes_;
    return end <= available_;
}

WatcherToken makeToken(std::int64_t secondsSince1970) { return digestOfTimeWindow(secondsSince1970); }

}  // namespace watcher

}  // namespace vq
