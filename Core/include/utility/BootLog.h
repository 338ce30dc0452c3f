#pragma once
// The boot log: the one log file of every program, "<installation root>\log\<program name>
// _boot.log". Records travel as lines through the outside logging library's log "vq_log_boot",
// whose one appender writes them to the file with rollover into two numbered backups.
#include <cstdint>
#include <string>

#include "os/Logging.h"
#include "utility/FileSystem.h"
#include "utility/LogFileAppender.h"
#include "utility/Logger.h"

namespace vq {

struct BootLogSettings {
    std::wstring path;  // empty: <installation root>\log\<program name>_boot.log
    int maxSize = rolling_file_appender::BOOT_LOG_MAX_SIZE;
    int backups = rolling_file_appender::BOOT_LOG_BACKUPS;
    FileRetry retry;
};

class BootLog : public LogOutput {
public:
    static constexpr const char* LOG_NAME = "vq_log_boot";
    static constexpr const char* APPENDER_NAME = "boot";
    static constexpr int APPENDER_ORDER = 100;
    static constexpr int LIBRARY_LEVEL = 1000;

    // Creates the log folder (its last level) when it is missing; when that fails, says so on the
    // standard error stream ("Unable to create logfile directory:" and the folder) and goes on.
    explicit BootLog(BootLogSettings settings = {});

    // Attaches the file's appender to the library's log and flushes the library's cache.
    void attach() override;
    void writeRecord(const LogRecord& record) override;

    // The log file's path.
    const std::wstring& path() const { return settings_.path; }

private:
    // Composes the record's line and writes it, after the time-zone line when it is the first.
    void formatLogLine(const LogRecord& record);
    void send(const std::string& message);

    BootLogSettings settings_;
    os::logging::manager library_;
    os::logging::logger log_;
    std::uint32_t lineNumber_ = 0;
    bool timezonePending_ = true;
    std::uint32_t processId_;
    std::wstring version_;
    // The line being written, as composed and in UTF-8; their buffers serve every line.
    std::wstring line_;
    std::string utf8Line_;
};

}  // namespace vq
