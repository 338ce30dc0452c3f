#include "Kernel/ExternCmdRecord.h"

#include <algorithm>

namespace vq {

std::vector<std::uint8_t> ExternCmdRecord::frame(std::uint16_t kind, const std::uint8_t* body, std::size_t length) {
    std::vector<std::uint8_t> record(HEAD_BYTES + length);
    record[0] = static_cast<std::uint8_t>(kind & 0xFF);
    record[1] = static_cast<std::uint8_t>(kind >> 8);
    record[4] = static_cast<std::uint8_t>(length & 0xFF);
    record[5] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
    std::copy(body, body + length, record.begin() + HEAD_BYTES);
    return record;
}

}  // namespace vq
