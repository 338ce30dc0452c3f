#pragma once
// When to wake the logger thread. It is woken for every record until 1000 records in a row have
// each followed the previous one within 500 ms; from then on (a burst) only for every 128th queued
// record, and by its own time-out, until a record arrives 500 ms or more after the one before.
#include <cstddef>
#include <cstdint>

namespace vq {

class LogWakeThrottle {
public:
    static constexpr std::uint64_t CLOSE_RECORD_GAP_MS = 500;
    static constexpr std::uint32_t BURST_AFTER_CLOSE_RECORDS = 1000;
    static constexpr std::size_t BURST_WAKE_EVERY = 128;

    // Called under the queue's lock for each record queued: `time` is the record's time and
    // `queueLength` the queue's length after the append. True when the thread is to be woken.
    bool recordQueued(std::uint64_t time, std::size_t queueLength);

private:
    std::uint64_t lastRecordTime_ = 0;
    std::uint32_t closeRecords_ = 0;
    bool burst_ = false;
};

}  // namespace vq
