/*
 * Decides whether queuing a record should wake the logger thread: each record wakes it until
 * enough come close together to start a burst, then only every BURST_WAKE_EVERY-th queue length
 * does, until a wide gap ends the burst.
 */
#include "utility/LogWakeThrottle.h"

namespace vq {

bool LogWakeThrottle::recordQueued(std::uint64_t time, std::size_t queueLength) {
    // A clock that went back counts like one that went forward.
    const std::uint64_t gap = time >= lastRecordTime_ ? time - lastRecordTime_ : lastRecordTime_ - time;
    lastRecordTime_ = time;
    const bool close = gap < CLOSE_RECORD_GAP_MS;
    if (!burst_) {
        if (!close)
            closeRecords_ = 0;
        else if (closeRecords_ >= BURST_AFTER_CLOSE_RECORDS || ++closeRecords_ >= BURST_AFTER_CLOSE_RECORDS)
            burst_ = true;
        return true;
    }
    if (!close) {
        burst_ = false;
        closeRecords_ = 0;
        return true;
    }
    return queueLength != 0 && queueLength % BURST_WAKE_EVERY == 0;
}

}  // namespace vq
