/*
 * BackgroundIo runs each overlapped operation on a thread of its own that completes the caller's
 * record and then marks itself finished. Finished entries are pruned on the next start; cancelAll
 * and finishAll take every entry out under the lock, and destroying an entry joins its thread.
 */
#include "base/BackgroundIo.h"

#include <atomic>
#include <system_error>

#include "base/FdWait.h"
#include "base/Overlapped.h"
#include "os/Errors.h"
#include "os/Threads.h"

namespace os::detail {

struct BackgroundIo::Pending {
    WakeSignal cancel;
    std::atomic<bool> finished{false};
    std::thread thread;

    ~Pending() {
        if (thread.joinable()) thread.join();
    }
};

BackgroundIo::BackgroundIo() = default;

BackgroundIo::~BackgroundIo() { cancelAll(); }

DWORD BackgroundIo::start(OVERLAPPED& overlapped, Operation operation) {
    auto pending = std::make_unique<Pending>();
    if (!pending->cancel.valid()) return ERROR_NOT_ENOUGH_MEMORY;
    Pending* raw = pending.get();
    PlainLock guard(mutex_);
    // Done under the lock before adding, so entries of completed operations do not pile up; their
    // joins are short, as finished is their thread's last step.
    forgetFinished();
    try {
        // The thread keeps a raw pointer, which stays valid because the Pending joins the thread
        // before it is destroyed; the OVERLAPPED must outlive the operation.
        raw->thread = startThread("background-io", [raw, &overlapped, operation = std::move(operation)] {
            DWORD done = 0;
            DWORD result = operation(raw->cancel.fd(), done);
            completeOverlapped(overlapped, result, done, true);
            raw->finished = true;
        });
    } catch (const std::system_error&) {
        // The entry dies here with no thread started, so the OVERLAPPED is left untouched.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    pending_.push_back(std::move(pending));
    return ERROR_IO_PENDING;
}

void BackgroundIo::cancelAll() {
    // Entries are taken out under the lock and signalled outside it, so completing threads never
    // wait on mutex_.
    auto all = takeAll();
    for (auto& pending : all) pending->cancel.raise();
    // Destroying the entries joins their threads.
}

void BackgroundIo::finishAll() { takeAll(); }

std::list<std::unique_ptr<BackgroundIo::Pending>> BackgroundIo::takeAll() {
    std::list<std::unique_ptr<Pending>> all;
    PlainLock guard(mutex_);
    all.swap(pending_);
    return all;
}

void BackgroundIo::forgetFinished() {
    pending_.remove_if([](const std::unique_ptr<Pending>& pending) { return pending->finished.load(); });
}

}  // namespace os::detail
