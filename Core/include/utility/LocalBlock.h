#pragma once
// Owns a block the system allocated for its caller (a message text, a security descriptor) and frees
// it with LocalFree when it goes.
#include <memory>

#include "os/System.h"

namespace vq {

struct LocalFreeDeleter {
    void operator()(void* block) const { os::LocalFree(block); }
};

template <typename T>
using LocalBlock = std::unique_ptr<T, LocalFreeDeleter>;

}  // namespace vq
