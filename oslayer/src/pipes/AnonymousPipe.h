#pragma once
// The two ends of an anonymous pipe (CreatePipe): a host pipe, whose descriptors started processes
// inherit as they are.
#include "base/IoObject.h"
#include "foundation/UniqueFd.h"

namespace os::detail {

class AnonymousPipeEnd : public IoObject {
public:
    AnonymousPipeEnd(UniqueFd fd, bool readEnd) : fd_(std::move(fd)), readEnd_(readEnd) {}

    // A read waits for bytes and takes what has come (109 once no write end is left and nothing
    // waits); a write takes everything or fails with 232 when no read end is left. The other end's
    // operation gives 5; an OVERLAPPED record gives 87.
    DWORD read(void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) override;
    DWORD write(const void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) override;
    DWORD flush() override;
    // PeekNamedPipe on the read end: the bytes waiting, up to `size` of them copied, none taken.
    DWORD peek(void* buffer, DWORD size, DWORD& copied, DWORD& total) const;

    int inheritedDescriptor() const override { return fd_.get(); }

private:
    UniqueFd fd_;
    bool readEnd_;
};

}  // namespace os::detail
