#include "os/Threads.h"

#include <pthread.h>

namespace os::detail {

// A name the host refuses only leaves the thread with its program's name.
void nameCurrentThread(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

}  // namespace os::detail
