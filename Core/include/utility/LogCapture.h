#pragma once
// Test hook: collects, in memory, the records a logger accepts while the capture lives, whatever
// their level. The capture's filter replaces the logger's for that time (by default EVERY: all
// levels and categories except LONG_PATH and the internal ones), so FINE to FINEST lines, which the
// fixed filter keeps out of the file, are built and seen. Records are collected on the thread that
// logs them, so a test reads them as soon as its logging call returns. One capture per logger at a
// time.
#include <cstdint>
#include <string>
#include <vector>

#include "os/PlainMutex.h"
#include "utility/LogLevels.h"

namespace vq {

class Logger;
class LogRecord;

struct CapturedRecord {
    std::uint32_t levelWord;
    std::uint32_t categoryWord;
    std::wstring message;
    std::uint32_t threadId;
    std::uint64_t time;
    std::wstring timeText;
};

class LogCapture {
public:
    // On the process's logger (created when needed). Throws std::logic_error when the logger
    // already has a capture or logging has stopped.
    explicit LogCapture(LogMask filter = LOG_EVERY);
    // On a logger of a test's own.
    explicit LogCapture(Logger& logger, LogMask filter = LOG_EVERY);
    // Gives the logger its filter back.
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedRecord> records() const;
    // The messages alone, in the order logged.
    std::vector<std::wstring> messages() const;

private:
    friend class Logger;
    void add(const LogRecord& record);

    Logger& logger_;
    mutable os::PlainMutex mutex_;
    std::vector<CapturedRecord> records_ GUARDED_BY(mutex_);
};

}  // namespace vq
