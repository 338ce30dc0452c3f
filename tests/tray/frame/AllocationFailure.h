#pragma once
// The one failure the steps of making the hidden frame can meet without a fault of the program: an
// allocation the system refuses. The test program's own `operator new` passes every request on to
// the allocator it replaces, except the next one of the size a test names, which throws
// std::bad_alloc as a refused allocation does.
#include <cstddef>

namespace traytest {

// The calling thread's next allocation of exactly `size` bytes through `operator new` throws
// std::bad_alloc.
void failNextAllocationOf(std::size_t size);

}  // namespace traytest
