#pragma once
// A logger output for tests: keeps every record the logger thread writes, lets a test wait for a
// number of them, and can run a test's action on each write (to block, to throw, to look at the
// queue at that moment).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/TimeFactor.h"
#include "utility/Logger.h"

namespace testsupport {

struct WrittenRecord {
    std::wstring message;
    std::uint32_t levelWord;
    std::uint32_t threadId;
};

class LoggerTestOutput : public vq::LogOutput {
public:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<WrittenRecord> written;
        std::function<void(const vq::LogRecord&)> onWrite;  // runs before the record is kept
    };

    explicit LoggerTestOutput(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void writeRecord(const vq::LogRecord& record) override {
        std::function<void(const vq::LogRecord&)> action;
        {
            std::lock_guard<std::mutex> guard(state_->mutex);
            action = state_->onWrite;
        }
        if (action) action(record);
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->written.push_back(WrittenRecord{record.message, record.levelWord, record.threadId});
        state_->changed.notify_all();
    }

private:
    std::shared_ptr<State> state_;
};

// Waits until at least `count` records were written, for at most a generous deadline (`quiet` on a
// quiet machine, scaled by the tests' time factor).
inline bool waitForWritten(LoggerTestOutput::State& state, std::size_t count,
                           std::chrono::milliseconds quiet = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(state.mutex);
    return state.changed.wait_for(lock, testsupport::scaledDeadline(quiet),
                                  [&] { return state.written.size() >= count; });
}

inline std::vector<WrittenRecord> writtenRecords(LoggerTestOutput::State& state) {
    std::lock_guard<std::mutex> guard(state.mutex);
    return state.written;
}

}  // namespace testsupport
