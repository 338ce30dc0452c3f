#pragma once
// Cuts a fuzz input into the frames of a connection: each a 16-bit little-endian length and that
// many bytes (fewer at the end of the input), so that one input plays a whole conversation.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "os/ByteOrder.h"

// Calls `frame` with each frame's bytes in order, until it returns false or the input ends.
inline void forEachFrame(const std::uint8_t* data, std::size_t size, const std::function<bool(std::string)>& frame) {
    std::size_t at = 0;
    while (size - at >= 2) {
        std::size_t length = os::loadWord(data + at);
        at += 2;
        if (length > size - at) length = size - at;
        if (!frame(std::string(reinterpret_cast<const char*>(data + at), length))) return;
        at += length;
    }
}
