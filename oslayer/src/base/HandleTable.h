#pragma once
// The process's table of handles. Every object a handle can name (kernel object, file, pipe,
// process) derives from KernelObject; the table holds a shared reference per open handle, so an
// object lives while a handle or an operation in progress still uses it.
#include <memory>

#include "os/Types.h"

namespace os::detail {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

HANDLE insertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> findHandle(HANDLE handle);
// Removes the handle; false when it was not open.
bool removeHandle(HANDLE handle);

void setInvalidHandleError();

// The object behind a handle when it is of kind T; otherwise null with last error 6.
template <class T>
std::shared_ptr<T> findHandleAs(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(findHandle(handle));
    if (!object) setInvalidHandleError();
    return object;
}

}  // namespace os::detail
