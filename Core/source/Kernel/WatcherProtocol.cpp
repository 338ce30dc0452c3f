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

void WatcherRequestHeader::writeTo(std::uint8_t* bytes) const {
    std::copy(token.begin(), token.end(), bytes);
    os::storeLittleEndian(bytes + PAYLOAD_BYTES_AT, payloadBytes);
    os::storeLittleEndian(bytes + REQUEST_ID_AT, requestId);
    os::storeLittleEndian(bytes + COMMAND_AT, command);
    os::storeLittleEndian(bytes + RESULT_AT, result);
    os::storeLittleEndian(bytes + OUT_VALUE_AT, outValue);
}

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

WatcherToken makeToken(std::int64_t secondsSince1970) { return digestOfTimeWindow(secondsSince1970); }

}  // namespace watcher

}  // namespace vq
