#include "Kernel/ExternCmdRecord.h"

#include <algorithm>

#include "os/ByteOrder.h"

namespace vq {

namespace {

// Where the head's fields lie; the 16 bits between kind and length stay zero.
constexpr std::size_t KIND_OFFSET = 0;
constexpr std::size_t LENGTH_OFFSET = 4;

}  // namespace

std::vector<std::uint8_t> ExternCmdRecord::frame(std::uint16_t kind, const std::uint8_t* body, std::size_t length) {
    std::vector<std::uint8_t> record(HEAD_BYTES + length);
    os::storeLittleEndian(record.data() + KIND_OFFSET, kind);
    os::storeLittleEndian(record.data() + LENGTH_OFFSET, static_cast<std::uint16_t>(length));
    std::copy(body, body + length, record.begin() + HEAD_BYTES);
    return record;
}

}  // namespace vq
