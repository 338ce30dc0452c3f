/*
 * Writes log messages to a file with size-based rollover. mirel_fstream wraps a C stdio file,
 * logfile owns one stream by name and reopens it, and file_appender writes and flushes each
 * message, with a UTF-8 byte-order mark after each reopen. rolling_file_appender checks the file
 * position before each write and shifts numbered backups when it reaches maxSize. A failed
 * rollover puts back what it shifted and lets the file grow to backups times maxSize before
 * truncating it.
 */
#include "utility/LogFileAppender.h"

#include <exception>
#include <iostream>

#include "platform/FileCalls.h"
#include "platform/PathParts.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr const char* RENAME_FAILED_TEXT = "Rename failed in log rollover";
constexpr const char* UNKNOWN_ROLLOVER_FAILURE_TEXT = "Unknown exception during log file rollover";

void reportRolloverError(const char* text) { std::cerr << text << std::endl; }

// The text of a standard exception, or the given one when it has none.
void reportRolloverError(const std::exception& error, const char* fallback) {
    const char* what = error.what();
    reportRolloverError(what != nullptr && *what != '\0' ? what : fallback);
}

}  // namespace

mirel_fstream::mirel_fstream(const std::wstring& path, bool append)
    : file_(openFile(path.c_str(), append ? L"a" : L"w")) {
    // The size rules count what the file already holds, so a file over its limit rolls over at
    // the first message rather than after another full limit of this process's own lines.
    if (file_ != nullptr && append) std::fseek(file_, 0, SEEK_END);
}

mirel_fstream::~mirel_fstream() {
    if (file_ != nullptr) std::fclose(file_);
}

void mirel_fstream::write(const std::string& bytes) {
    if (file_ != nullptr) std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

void mirel_fstream::flush() {
    if (file_ != nullptr) std::fflush(file_);
}

// The current offset stands for the file size, since append mode starts at the end and writes only
// append; -1 means there is no file.
std::int64_t mirel_fstream::position() const { return file_ != nullptr ? std::ftell(file_) : -1; }

logfile::logfile(const std::wstring& name) : name_(name) {}

void logfile::open(bool append) {
    close();
    stream_ = std::make_unique<mirel_fstream>(name_, append);
}

void logfile::close() { stream_.reset(); }

file_appender::file_appender(const std::wstring& fileName, bool append) : file_(std::make_shared<logfile>(fileName)) {
    file_->open(append);
}

void file_appender::writeMessage(const std::string& message) {
    mirel_fstream* stream = file_->stream();
    if (markPending_) {
        stream->write(BYTE_ORDER_MARK);
        markPending_ = false;
    }
    stream->write(message);
    stream->flush();
}

void file_appender::reopen(bool append) {
    file_->close();
    file_->open(append);
    markPending_ = true;
}

rolling_file_appender::rolling_file_appender(const std::wstring& fileName, int maxSize, int backups, bool append,
                                             FileRetry retry)
    : file_appender(fileName, append), maxSize_(maxSize), backups_(backups), retry_(retry) {}

void rolling_file_appender::operator()(const std::string& message) {
    // When the file failed to open, every message is silently dropped.
    if (file_->stream() == nullptr) return;
    if (maxSize_ > 0) {
        const std::int64_t size = file_->stream()->position();
        // With no backups, the file is truncated in place once it reaches the limit.
        if (backups_ == 0 && size >= maxSize_) {
            reopen(false);
        } else if (rolloverFailed_) {
            // After a failed rollover the file may grow to backups times maxSize: with 3 backups
            // of 1000 bytes, truncation waits until 3000 bytes.
            if (size >= static_cast<std::int64_t>(backups_) * maxSize_) {
                reopen(false);
                rolloverFailed_ = false;
            }
        } else if (backups_ > 0 && size >= maxSize_) {
            // The live file is closed before the renames move it.
            file_->close();
            rollOver(file_->name());
            // After a successful shift the live name is free, so opening in append mode starts a
            // new file.
            reopen(true);
        }
    }
    writeMessage(message);
}

void rolling_file_appender::splitFileName(const std::wstring& fileName, std::wstring& stem, std::wstring& extension) {
    const StackStringTempl<> name = toBackslashes(StackStringTempl<>(fileName));
    const std::wstring filePart = getFileNamePart(name).str();
    const std::size_t dot = filePart.rfind(L'.');
    if (dot == std::wstring::npos) {
        // Without a dot, the whole name, folder included, is the stem and backups are the name
        // followed by 1, 2 and so on.
        stem = fileName;
        extension.clear();
        return;
    }
    extension = filePart.substr(dot + 1);
    // Example: C:\logs\app.log gives stem C:\logs\app and extension log, so backup 2 is
    // C:\logs\app2.log.
    stem = getDirectoryPart(name).str() + L"\\" + filePart.substr(0, dot);
}

std::wstring rolling_file_appender::backupName(const std::wstring& stem, const std::wstring& extension, int k) {
    std::wstring name = stem + std::to_wstring(k);
    if (!extension.empty()) name += L"." + extension;
    return name;
}

void rolling_file_appender::rollOver(const std::wstring& fileName) {
    std::wstring stem;
    std::wstring extension;
    splitFileName(fileName, stem, extension);
    // Index 0 is the live file itself; higher indices are the numbered backups.
    auto backup = [&](int k) { return k == 0 ? fileName : backupName(stem, extension, k); };

    int failedAt = -1;
    // Shifts run from the oldest down, so no rename overwrites a backup not yet moved; missing
    // files are skipped, and the oldest moves to backups+1.
    for (int i = backups_; i >= 0; --i) {
        if (!fileExists(backup(i).c_str())) continue;
        try {
            FileSystem::renameReplacing(backup(i), backup(i + 1), retry_);
        } catch (const std::exception& error) {
            reportRolloverError(error, RENAME_FAILED_TEXT);
            failedAt = i;
            break;
        } catch (...) {
            reportRolloverError(UNKNOWN_ROLLOVER_FAILURE_TEXT);
            failedAt = i;
            break;
        }
    }
    if (failedAt < 0) {
        // The file pushed past the last backup number is deleted.
        const std::wstring overflow = backup(backups_ + 1);
        if (fileExists(overflow.c_str())) FileSystem::removeFile(overflow);
        return;
    }

    rolloverFailed_ = true;
    // Shifts made before the failure go back, so every backup keeps its old name.
    for (int j = failedAt + 1; j <= backups_; ++j) {
        if (!fileExists(backup(j + 1).c_str())) continue;
        try {
            FileSystem::renameReplacing(backup(j + 1), backup(j), retry_);
        } catch (const std::exception& error) {
            reportRolloverError(error, RENAME_FAILED_TEXT);
        } catch (...) {
            reportRolloverError(RENAME_FAILED_TEXT);
        }
    }
}

}  // namespace vq
