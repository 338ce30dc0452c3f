#pragma once
// The bytes of large test messages, shared by the pipe tests and their peer program, so that each
// side can check what the other sent without sending it twice.
#include <cstddef>
#include <vector>

namespace testsupport {

inline std::vector<char> pipePattern(std::size_t size) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

}  // namespace testsupport
