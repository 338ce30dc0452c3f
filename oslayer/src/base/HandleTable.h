#pragma once
// The process's table of handles. Every object a handle can name (kernel object, file, pipe,
// process) derives from KernelObject; the table holds a shared reference per open handle, so an
// object lives while a handle or an operation in progress still uses it.
//
// Each handle, not its object, says whether processes started with handle inheritance inherit it,
// as on Windows: two handles to one pipe end may differ.
#include <memory>
#include <optional>
#include <vector>

#include "os/Types.h"

namespace os::detail {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // The host descriptor a started process receives for this object when it inherits a handle to
    // it, or takes it as a standard handle; -1 for objects that cannot be passed on.
    virtual int inheritedDescriptor() const { return -1; }
};

HANDLE insertHandle(std::shared_ptr<KernelObject> object, bool inheritable = false);
std::shared_ptr<KernelObject> findHandle(HANDLE handle);
// Removes the handle; false when it was not open.
bool removeHandle(HANDLE handle);

// Whether the handle is inheritable; nothing when it is not open.
std::optional<bool> handleInheritance(HANDLE handle);
// False when the handle is not open.
bool setHandleInheritance(HANDLE handle, bool inheritable);
// The objects of every inheritable handle, each once.
std::vector<std::shared_ptr<KernelObject>> inheritableObjects();

void setInvalidHandleError();

// The object behind a handle when it is of kind T; otherwise null with last error 6.
template <class T>
std::shared_ptr<T> findHandleAs(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(findHandle(handle));
    if (!object) setInvalidHandleError();
    return object;
}

}  // namespace os::detail
