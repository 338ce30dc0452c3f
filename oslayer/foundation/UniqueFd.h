#pragma once
// Ownership of one host file descriptor: it is closed when its owner goes. Host descriptors stay
// inside the layer, so this kind is not among the public ones.
#include <unistd.h>

#include "os/UniqueHandle.h"

namespace os::detail {

struct FdTraits {
    using Handle = int;
    static Handle empty() { return -1; }
    static bool isOpen(Handle fd) { return fd >= 0; }
    static void close(Handle fd) { ::close(fd); }
};
using UniqueFd = UniqueHandle<FdTraits>;

}  // namespace os::detail
