#pragma once
// A handle of the os layer that closes itself, for tests.
#include <memory>

#include "os/System.h"
#include "os/Types.h"

namespace testsupport {

struct HandleCloser {
    void operator()(os::HANDLE handle) const {
        if (handle != os::INVALID_HANDLE_VALUE) os::CloseHandle(handle);
    }
};
using OwnedHandle = std::unique_ptr<os::HandleTag, HandleCloser>;

}  // namespace testsupport
