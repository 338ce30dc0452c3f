#pragma once
// The server side of the transport tests: NamedPipe::Read on a thread of its own, as the tray's
// reader runs it, with its outcome collected when it returns. A read still waiting for a client when
// the object goes is woken by a client that connects and leaves, so a failing test cannot hang.
#include <boost/shared_array.hpp>
#include <cstdint>
#include <future>
#include <string>

#include "utility/NamedPipe.h"

namespace testsupport {

struct ReadOutcome {
    bool result = false;
    std::uint32_t size = 0;
    std::uint32_t bytesRead = 0;
    std::wstring errorText;
    os::DWORD lastError = 0;
    boost::shared_array<std::uint8_t> buffer;

    std::string bytes() const { return std::string(reinterpret_cast<const char*>(buffer.get()), bytesRead); }
};

class NamedPipeReader {
public:
    // Starts one Read on `pipe` (whose server end `path` names) with a fresh buffer of `size` bytes.
    NamedPipeReader(vq::NamedPipe& pipe, const std::wstring& path, std::uint32_t size);
    ~NamedPipeReader();
    NamedPipeReader(const NamedPipeReader&) = delete;
    NamedPipeReader& operator=(const NamedPipeReader&) = delete;

    const boost::shared_array<std::uint8_t>& initialBuffer() const { return initialBuffer_; }
    // The outcome once Read has returned; fails the test when it did not within a generous deadline.
    ReadOutcome outcome();

private:
    std::wstring path_;
    boost::shared_array<std::uint8_t> initialBuffer_;
    std::future<ReadOutcome> outcome_;
};

}  // namespace testsupport
