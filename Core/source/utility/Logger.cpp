#include "utility/Logger.h"

#include <algorithm>
#include <future>
#include <new>
#include <stdexcept>
#include <system_error>

#include "os/Threads.h"
#include "utility/CatchAll.h"
#include "utility/LogCapture.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {
constexpr const wchar_t* THREAD_START_TEXT = L"LoggerThread+";
}

Logger::Logger(std::unique_ptr<LogOutput> output, int wakeUpTimeoutSeconds)
    : wakeUpTimeoutSeconds_(wakeUpTimeoutSeconds), output_(std::move(output)) {
    // The output is ready before the thread runs, so the thread's first record finds it attached.
    output_->attach();
    if (!startThread()) throw std::bad_alloc();
}

Logger::~Logger() { stop(); }

bool Logger::isEnabled(std::uint32_t level, std::uint32_t category) const {
    return passesLogFilter(level, category, LogMask{filterLevel_.load(), filterCategory_.load()});
}

std::shared_ptr<LogRecord> Logger::makeRecord(const std::wstring& message, std::uint32_t level,
                                              std::uint32_t category, std::int32_t extra) {
    std::shared_ptr<LogRecord> record = pool_.get();
    record->set(message, level, category, extra);
    return record;
}

std::shared_ptr<LogRecord> Logger::makeRecord(const wchar_t* message, std::uint32_t level, std::uint32_t category,
                                              std::int32_t extra) {
    return makeRecord(std::wstring(message != nullptr ? message : L""), level, category, extra);
}

std::shared_ptr<LogRecord> Logger::makeRecord(const std::string& message, std::uint32_t level,
                                              std::uint32_t category, std::int32_t extra) {
    return makeRecord(narrowToWide(message), level, category, extra);
}

void Logger::log(std::shared_ptr<LogRecord> record) {
    if (!record || !isEnabled(record->levelWord, record->categoryWord)) return;
    if (capture_.load() != nullptr) {
        os::PlainLock guard(captureMutex_);
        if (LogCapture* capture = capture_.load()) capture->add(*record);
    }
    const std::uint64_t time = record->time;
    bool wake;
    {
        os::PlainLock guard(queueMutex_);
        if (stopped_) return;
        // Moved, not copied: the record then goes back to the pool, or is freed, on the logger
        // thread alone, never by a caller that is still busy making the next ones.
        queue_.push_back(std::move(record));
        wake = throttle_.recordQueued(time, queue_.size());
    }
    if (wake) wakeUp_.post(1);
}

bool Logger::startThread() {
    if (thread_.joinable()) return true;
    std::promise<void> announced;
    std::future<void> announcement = announced.get_future();
    try {
        thread_ = os::startThread("logger", [this, announced = std::move(announced)]() mutable {
            threadProc(std::move(announced));
        });
    } catch (const std::system_error&) {
        return false;
    }
    // The thread's own record comes first in the log: nothing else is queued before it.
    announcement.wait();
    return true;
}

void Logger::threadProc(std::promise<void> announced) {
    try {
        log(makeRecord(THREAD_START_TEXT, LOG_INFO, 0, 0));
    }
    VQ_CATCH_ALL
    announced.set_value();
    try {
        while (!stopRequested_.load()) {
            wakeUp_.wait(wakeUpTimeoutSeconds_);
            drainQueue();
        }
        // Every record accepted before the stop is written before the thread ends.
        while (drainQueue() > 0) {
        }
    }
    VQ_CATCH_ALL
}

std::size_t Logger::drainQueue() {
    std::size_t remaining;
    {
        os::PlainLock guard(queueMutex_);
        remaining = queue_.size();
    }
    std::size_t written = 0;
    while (remaining > 0) {
        std::size_t count;
        {
            os::PlainLock guard(queueMutex_);
            count = std::min({remaining, DRAIN_BATCH, queue_.size()});
            for (std::size_t i = 0; i < count; ++i) {
                batch_[i] = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (count == 0) break;
        for (std::size_t i = 0; i < count; ++i) {
            writeRecord(*batch_[i]);
            batch_[i].reset();  // back to the pool
        }
        remaining -= count;
        written += count;
    }
    return written;
}

void Logger::writeRecord(const LogRecord& record) {
    // One record that cannot be written must not end the thread: every record after it would be
    // queued for ever.
    try {
        output_->writeRecord(record);
    }
    VQ_CATCH_ALL
}

std::size_t Logger::queuedCount() const {
    os::PlainLock guard(queueMutex_);
    return queue_.size();
}

void Logger::stop() {
    {
        os::PlainLock guard(queueMutex_);
        stopped_ = true;
    }
    if (!thread_.joinable()) return;
    stopRequested_ = true;
    wakeUp_.post(1);
    thread_.join();
    // Nothing writes any more: the log file is closed now, also for the process's logger, which
    // itself is never destroyed.
    output_.reset();
}

void Logger::setCapture(LogCapture* capture, LogMask filter) {
    os::PlainLock guard(captureMutex_);
    if (capture != nullptr && capture_.load() != nullptr) throw std::logic_error("the logger already has a capture");
    if (capture != nullptr) filterBeforeCapture_ = LogMask{filterLevel_.load(), filterCategory_.load()};
    const LogMask effective = capture != nullptr ? filter : filterBeforeCapture_;
    filterLevel_ = effective.level;
    filterCategory_ = effective.category;
    capture_ = capture;
}

}  // namespace vq
