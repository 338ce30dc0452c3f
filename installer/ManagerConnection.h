#pragma once
// The connection to the service control manager that an installer step works with: the caller's,
// or one opened with full access and closed again when the step ends.
#include "os/Services.h"

class ManagerConnection {
public:
    explicit ManagerConnection(os::SC_HANDLE given)
        : given_(given),
          opened_(given == nullptr ? os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS) : nullptr) {}

    os::SC_HANDLE get() const { return given_ != nullptr ? given_ : opened_.get(); }

private:
    os::SC_HANDLE given_;
    os::UniqueServiceHandle opened_;
};
