#pragma once
// Owns one handle of the os layer and closes it when it goes.
#include "os/System.h"

namespace vq {

class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(os::HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() { reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    os::HANDLE get() const { return handle_; }
    // False for null and for INVALID_HANDLE_VALUE, the two failure results of the system's calls.
    bool valid() const { return handle_ != nullptr && handle_ != os::INVALID_HANDLE_VALUE; }
    os::HANDLE release() {
        os::HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(os::HANDLE handle = nullptr) {
        if (valid()) os::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    os::HANDLE handle_ = nullptr;
};

}  // namespace vq
