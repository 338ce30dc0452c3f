/*
 * Collects log records while it lives. Construction registers it with a logger as the capture
 * target with a filter, and destruction clears that registration. add copies each record in under
 * a mutex that the readers also take, and the readers return copies.
 */
#include "utility/LogCapture.h"

#include <stdexcept>

#include "utility/Logger.h"

namespace vq {

namespace {

Logger& processLogger() {
    Logger* logger = Logger::getInstance();
    // Throws when the process logger is gone rather than binding the reference to null.
    if (logger == nullptr) throw std::logic_error("logging has stopped");
    return *logger;
}

}  // namespace

LogCapture::LogCapture(LogMask filter) : LogCapture(processLogger(), filter) {}

LogCapture::LogCapture(Logger& logger, LogMask filter) : logger_(logger) { logger_.setCapture(this, filter); }

LogCapture::~LogCapture() { logger_.setCapture(nullptr, LogMask{}); }

std::vector<CapturedRecord> LogCapture::records() const {
    os::PlainLock guard(mutex_);
    return records_;
}

std::vector<std::wstring> LogCapture::messages() const {
    os::PlainLock guard(mutex_);
    std::vector<std::wstring> messages;
    for (const CapturedRecord& r : records_) messages.push_back(r.message);
    return messages;
}

void LogCapture::add(const LogRecord& record) {
    os::PlainLock guard(mutex_);
    records_.push_back(CapturedRecord{record.levelWord, record.categoryWord, record.message, record.threadId,
                                      record.time, record.timeText});
}

}  // namespace vq
