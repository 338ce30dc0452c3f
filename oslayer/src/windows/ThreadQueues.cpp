#include "windows/ThreadQueues.h"

#include <map>

#include "os/PlainMutex.h"
#include "os/System.h"
#include "windows/WindowTable.h"

namespace os::detail {

namespace {

struct QueueRegistry {
    PlainMutex lock;
    std::map<DWORD, std::shared_ptr<ThreadQueue>> queues GUARDED_BY(lock);
};

QueueRegistry& registry() {
    static QueueRegistry* instance = new QueueRegistry;  // threads may end after static destruction began
    return *instance;
}

// The calling thread's queue, dropped with its windows when the thread ends (Windows destroys the
// windows of a thread that ends; nothing is sent to them then).
struct QueueOfThisThread {
    std::shared_ptr<ThreadQueue> queue;

    QueueOfThisThread() : queue(std::make_shared<ThreadQueue>(GetCurrentThreadId())) {
        QueueRegistry& r = registry();
        PlainLock guard(r.lock);
        r.queues[queue->threadId()] = queue;
    }
    ~QueueOfThisThread() {
        forgetWindowsOfThread(queue->threadId());
        QueueRegistry& r = registry();
        PlainLock guard(r.lock);
        r.queues.erase(queue->threadId());
    }
};

}  // namespace

ThreadQueue& currentThreadQueue() {
    thread_local QueueOfThisThread own;
    return *own.queue;
}

std::shared_ptr<ThreadQueue> findThreadQueue(DWORD threadId) {
    QueueRegistry& r = registry();
    PlainLock guard(r.lock);
    auto found = r.queues.find(threadId);
    return found == r.queues.end() ? nullptr : found->second;
}

void wakeEveryThreadQueue() {
    QueueRegistry& r = registry();
    PlainLock guard(r.lock);
    for (auto& entry : r.queues) entry.second->wake();
}

}  // namespace os::detail
