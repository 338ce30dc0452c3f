#pragma once
// The process-wide, asynchronous logger. A caller asks whether a level and category are enabled,
// makes a pooled record and hands it over; the logger filters it again, queues it and, subject to
// the wake-up throttle, wakes its own thread, which writes the records in batches through its
// output. The caller's thread never formats a line and never touches a file. System code logs
// through the macros of utility/Log.h.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "os/PlainMutex.h"
#include "utility/LogLevels.h"
#include "utility/LogRecord.h"
#include "utility/LogWakeThrottle.h"
#include "utility/SharedObjectPool.h"
#include "utility/VQ_Semaphore.h"

namespace vq {

class LogCapture;

// Where the logger thread sends records: the boot log in the programs, a collector in tests.
class LogOutput {
public:
    virtual ~LogOutput() = default;
    // Called once, at the end of the logger's construction, before its thread starts.
    virtual void attach() {}
    // Called on the logger thread only, one record at a time, in queue order.
    virtual void writeRecord(const LogRecord& record) = 0;
};

class Logger {
public:
    static constexpr std::uint32_t RECORD_POOL_INITIAL = 128;
    static constexpr std::uint32_t RECORD_POOL_LIMIT = 1000;
    static constexpr std::size_t DRAIN_BATCH = 128;
    static constexpr int WAKE_UP_TIMEOUT_SECONDS = 5;

    // The process's logger writing the boot log, created on first use; null once logging has
    // stopped at process exit. Lets a failure to create it through (the next call tries again).
    static Logger* getInstance();
    // Creates the process's logger unless it exists. At process exit its thread writes every
    // record queued and ends, before the objects it uses are destroyed.
    static void createInstance();

    // A logger writing through `output`: attaches it and starts the thread, which drains the queue
    // at least every `wakeUpTimeoutSeconds`. Throws std::bad_alloc ("bad allocation") when the
    // thread cannot be created.
    explicit Logger(std::unique_ptr<LogOutput> output, int wakeUpTimeoutSeconds = WAKE_UP_TIMEOUT_SECONDS);
    // Writes every record still queued, then stops the thread.
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    bool isEnabled(std::uint32_t level, std::uint32_t category) const;

    // A pooled record filled on the calling thread. A narrow message is taken as the C library's
    // narrow text of the "C" locale.
    std::shared_ptr<LogRecord> makeRecord(const std::wstring& message, std::uint32_t level, std::uint32_t category,
                                          std::int32_t extra);
    std::shared_ptr<LogRecord> makeRecord(const wchar_t* message, std::uint32_t level, std::uint32_t category,
                                          std::int32_t extra);
    std::shared_ptr<LogRecord> makeRecord(const std::string& message, std::uint32_t level, std::uint32_t category,
                                          std::int32_t extra);

    // Queues the record when the filter passes it (drops it silently otherwise) and wakes the
    // thread as the throttle says. Records handed over once the logger is stopping are dropped.
    void log(std::shared_ptr<LogRecord> record);

    // Creates the logger thread unless there is one and waits until it has queued its start
    // record; true when there is a thread afterwards.
    bool startThread();

    // Records waiting in the queue.
    std::size_t queuedCount() const;

private:
    friend class LogCapture;
    static void stopAtExit();

    // The logger thread: logs its start and announces it, then drains the queue whenever it is
    // woken or its wait times out, until it is asked to stop; then it drains what is left.
    void threadProc(std::promise<void> announced);
    // Writes the records queued when it starts, in batches of DRAIN_BATCH moved out under the
    // queue's lock and written outside it; returns how many it wrote. A record whose writing fails
    // is reported on the standard error stream and the drain goes on.
    std::size_t drainQueue();
    // Refuses further records, asks the thread to write what is queued and end, waits for it and
    // releases the output.
    void stop();
    void writeRecord(const LogRecord& record);
    // Installs a capture with its filter (std::logic_error when one is installed), or with a null
    // capture gives the filter back.
    void setCapture(LogCapture* capture, LogMask filter);

    std::atomic<std::uint32_t> filterLevel_{LOG_STANDARD_ALL_COMPONENTS.level};
    std::atomic<std::uint32_t> filterCategory_{LOG_STANDARD_ALL_COMPONENTS.category};

    mutable os::PlainMutex queueMutex_;
    std::deque<std::shared_ptr<LogRecord>> queue_ GUARDED_BY(queueMutex_);
    LogWakeThrottle throttle_ GUARDED_BY(queueMutex_);
    bool stopped_ GUARDED_BY(queueMutex_) = false;

    const int wakeUpTimeoutSeconds_;
    VQ_Semaphore wakeUp_{0};
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
    std::array<std::shared_ptr<LogRecord>, DRAIN_BATCH> batch_;  // the thread's alone

    SharedObjectPool<LogRecord, LogRecordResetFunctor> pool_{RECORD_POOL_INITIAL, RECORD_POOL_LIMIT};
    std::unique_ptr<LogOutput> output_;

    os::PlainMutex captureMutex_;
    std::atomic<LogCapture*> capture_{nullptr};
    LogMask filterBeforeCapture_ GUARDED_BY(captureMutex_){LOG_STANDARD_ALL_COMPONENTS};
};

}  // namespace vq
