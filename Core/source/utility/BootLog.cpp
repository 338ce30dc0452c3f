/*
 * Sets up a per-process boot log. The constructor fills in a default path under the install root's
 * log folder and creates that folder when it is missing. attach plugs a rolling file appender into
 * the OS logging library and stores the log it writes through. Each record then gets the next line
 * number, is composed into a wide line, converted to UTF-8 and sent through that stored log. While
 * timezonePending_ is set, a timezone line goes out once, ahead of the next record line.
 */
#include "utility/BootLog.h"

#include <iostream>
#include <memory>

#include "os/System.h"
#include "os/Text.h"
#include "platform/FileCalls.h"
#include "platform/FileName.h"
#include "platform/InstallRoot.h"
#include "platform/PathParts.h"
#include "platform/ProductVersion.h"
#include "platform/ProgramName.h"
#include "utility/LogFileNames.h"
#include "utility/LogLine.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr const wchar_t* BOOT_LOG_SUFFIX = L"_boot.log";
constexpr const char* FOLDER_FAILURE_TEXT = "Unable to create logfile directory:";

std::wstring defaultPath() {
    return getInstallRoot() + PATH_SEPARATOR + LOG_FOLDER_NAME + PATH_SEPARATOR + getProgramName() + BOOT_LOG_SUFFIX;
}

}  // namespace

BootLog::BootLog(BootLogSettings settings)
    : settings_(std::move(settings)), processId_(os::GetCurrentProcessId()), version_(getProductVersion()) {
    if (settings_.path.empty()) settings_.path = defaultPath();
    const StackStringTempl<> folder = getDirectoryPart(StackStringTempl<>(settings_.path));
    // A folder that cannot be made is only reported on standard error; construction still
    // succeeds, and later writes may then fail.
    if (!fileExists(folder) && !createDirectory(folder))
        std::cerr << FOLDER_FAILURE_TEXT << wideToUtf8(folder.str()) << std::endl;
}

void BootLog::attach() {
    auto appender = std::make_shared<rolling_file_appender>(settings_.path, settings_.maxSize, settings_.backups,
                                                             true, settings_.retry);
    os::logging::add_appender(
        library_, LOG_NAME, [appender](const std::string&, const std::string& message) { (*appender)(message); },
        APPENDER_NAME, APPENDER_ORDER);
    log_ = os::logging::find_log_by_name(library_, LOG_NAME);
    os::logging::flush_log_cache();
}

void BootLog::writeRecord(const LogRecord& record) { formatLogLine(record); }

void BootLog::formatLogLine(const LogRecord& record) {
    ++lineNumber_;
    composeLogLine(record, lineNumber_, processId_, version_, line_);
    utf8Line_.clear();
    os::appendUtf8(utf8Line_, line_);
    if (timezonePending_) {
        timezonePending_ = false;
        send(formatTimezoneLine());
    }
    send(utf8Line_);
}

void BootLog::send(const std::string& message) {
    // At a disabled level the line is dropped without calling the library at all.
    if (!log_.is_enabled(LIBRARY_LEVEL)) return;
    try {
        os::logging::write_msg(library_, log_, message, LIBRARY_LEVEL);
    } catch (...) {
        // The library's failures are its own: the line is lost, the next one is tried afresh.
    }
}

}  // namespace vq
