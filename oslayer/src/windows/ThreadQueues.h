#pragma once
// The message queues of the process's threads. A thread gets its queue from its first window or
// message call and loses it when it ends, and with it the windows it still owns.
#include <memory>

#include "os/Types.h"
#include "windows/ThreadQueue.h"

namespace os::detail {

ThreadQueue& currentThreadQueue();
// The queue of another thread of the process; null when that thread has none.
std::shared_ptr<ThreadQueue> findThreadQueue(DWORD threadId);
// Wakes every waiting thread, so each looks at its timers again (the clock moved or changed).
void wakeEveryThreadQueue();

}  // namespace os::detail
