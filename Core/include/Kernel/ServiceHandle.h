#pragma once
// Owns one handle of the service control manager (the manager itself or a service) and closes it
// when it goes.
#include "os/Services.h"

namespace vq {

class ServiceHandle {
public:
    ServiceHandle() = default;
    explicit ServiceHandle(os::SC_HANDLE handle) : handle_(handle) {}
    ~ServiceHandle() { reset(); }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    ServiceHandle(ServiceHandle&& other) noexcept : handle_(other.release()) {}
    ServiceHandle& operator=(ServiceHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    os::SC_HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr; }
    os::SC_HANDLE release() {
        os::SC_HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(os::SC_HANDLE handle = nullptr) {
        if (handle_ != nullptr) os::CloseServiceHandle(handle_);
        handle_ = handle;
    }

private:
    os::SC_HANDLE handle_ = nullptr;
};

}  // namespace vq
