#pragma once
// The reader thread: it serves the user-interface channel for the life of the program, one message
// per connection, builds each message with the message factory and hands it to the dispatcher on
// its own thread. Only Stop ends it: the stop flag is set, the thread gets a moment to see it, one
// connection as a client wakes a read waiting for the agent, and the thread is joined, so nothing
// the reader uses goes while it runs.
#include <atomic>
#include <cstdint>
#include <thread>

#include "reader/AgentDispatcher.h"
#include "os/PlainMutex.h"
#include "os/ThreadSafety.h"
#include "os/Types.h"
#include "utility/UIChannel.h"

namespace tray {

struct ReaderTimings {
    std::uint32_t firstBufferSize = 0x20000;
    os::DWORD pauseMs = 50;         // after an empty or failed read
    os::DWORD stopGraceMs = 1000;   // for the thread to see the stop flag on its own
    os::DWORD wakeWaitMs = 5000;    // for the thread to end once woken
};

class ReaderThread {
public:
    ReaderThread(vq::UIChannel& channel, AgentDispatcher& dispatcher, const ReaderTimings& timings = ReaderTimings());
    // Stops the thread if it still runs.
    ~ReaderThread();
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

    // Starts the thread once; false when it runs already.
    bool Start();
    // Sets the stop flag, wakes the thread and joins it. Returns only once the thread has ended.
    void Stop();
    bool IsRunning() const { return running_; }

private:
    void run();
    // Sleeps the pause; Stop cuts it short.
    void pause();

    vq::UIChannel& channel_;
    AgentDispatcher& dispatcher_;
    const ReaderTimings timings_;
    std::atomic<bool> stopFlag_{false};
    std::atomic<bool> running_{false};
    os::PlainMutex stateLock_;
    os::PlainCondition ended_;
    bool finished_ GUARDED_BY(stateLock_) = false;
    std::thread thread_;
};

}  // namespace tray
