#include "Kernel/WatcherProtocol.h"

#include <algorithm>

#include "Kernel/SharedSecret.h"

namespace vq {

namespace {

void putWord(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getWord(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

}  // namespace

void WatcherRequestHeader::writeTo(std::uint8_t* bytes) const {
    std::copy(token.begin(), token.end(), bytes);
    putWord(bytes + 16, static_cast<std::uint32_t>(payloadBytes));
    putWord(bytes + 20, requestId);
    putWord(bytes + 24, command);
    putWord(bytes + 28, result);
    putWord(bytes + 32, outValue);
}

WatcherRequestHeader WatcherRequestHeader::readFrom(const std::uint8_t* bytes) {
    WatcherRequestHeader header;
    std::copy(bytes, bytes + header.token.size(), header.token.begin());
    header.payloadBytes = static_cast<std::int32_t>(getWord(bytes + 16));
    header.requestId = getWord(bytes + 20);
    header.command = getWord(bytes + 24);
    header.result = getWord(bytes + 28);
    header.outValue = getWord(bytes + 32);
    return header;
}

namespace watcher {

WatcherToken makeToken(std::int64_t secondsSince1970) { return digestOfTimeWindow(secondsSince1970); }

}  // namespace watcher

}  // namespace vq
