#pragma once
// Handles of the service control manager as the installer's steps hold them: the connection a step
// works with (the caller's, or one opened with full access and closed again by the step), and a
// service handle closed when the step ends.
#include "os/Services.h"

class ManagerConnection {
public:
    explicit ManagerConnection(os::SC_HANDLE given)
        : handle_(given != nullptr ? given : os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS)),
          owned_(given == nullptr) {}
    ~ManagerConnection() {
        if (owned_ && handle_ != nullptr) os::CloseServiceHandle(handle_);
    }
    ManagerConnection(const ManagerConnection&) = delete;
    ManagerConnection& operator=(const ManagerConnection&) = delete;

    os::SC_HANDLE get() const { return handle_; }

private:
    os::SC_HANDLE handle_;
    bool owned_;
};

class OpenedService {
public:
    explicit OpenedService(os::SC_HANDLE handle) : handle_(handle) {}
    ~OpenedService();
    OpenedService(const OpenedService&) = delete;
    OpenedService& operator=(const OpenedService&) = delete;

    os::SC_HANDLE get() const { return handle_; }

private:
    os::SC_HANDLE handle_;
};
