#pragma once
// The file end of the boot log: a text-mode file that gets a UTF-8 byte-order mark after every
// open, and the appender that writes each message to it, flushed at once, rolling the file over
// into numbered backups when it reaches its size limit.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "utility/FileSystem.h"

namespace vq {

// A narrow output stream over a runtime file opened in text mode ("\n" reaches the disk as
// "\r\n"). A file that did not open leaves the stream failed: writes do nothing.
class mirel_fstream {
public:
    // `append` true: mode "a", positioned at the end of what the file holds; false: mode "w".
    mirel_fstream(const std::wstring& path, bool append);
    ~mirel_fstream();
    mirel_fstream(const mirel_fstream&) = delete;
    mirel_fstream& operator=(const mirel_fstream&) = delete;

    void write(const std::string& bytes);
    void flush();
    // The write position in bytes on disk; -1 for a failed stream.
    std::int64_t position() const;

private:
    std::FILE* file_;
};

// The log file by name, with the stream of its current open.
class logfile {
public:
    explicit logfile(const std::wstring& name);
    virtual ~logfile() = default;

    void open(bool append);
    void close();
    const std::wstring& name() const { return name_; }
    mirel_fstream* stream() { return stream_.get(); }

private:
    std::wstring name_;
    std::unique_ptr<mirel_fstream> stream_;
};

// Writes messages to its log file, a byte-order mark first after every open.
class file_appender {
public:
    file_appender(const std::wstring& fileName, bool append);
    virtual ~file_appender() = default;

protected:
    // Writes the mark when due, then the message, and flushes.
    void writeMessage(const std::string& message);
    // Closes the file and opens it again, with a mark due.
    void reopen(bool append);

    std::shared_ptr<logfile> file_;
    bool markPending_ = true;
};

class rolling_file_appender : public file_appender {
public:
    static constexpr int BOOT_LOG_MAX_SIZE = 1024000;
    static constexpr int BOOT_LOG_BACKUPS = 2;

    // `maxSize` 0 or less switches the size rules off.
    rolling_file_appender(const std::wstring& fileName, int maxSize, int backups, bool append, FileRetry retry = {});

    // Writes one message (UTF-8). Before it, once the file holds `maxSize` bytes: without backups
    // the file starts over; with backups it is rolled over and a new file started; after a failed
    // rollover it keeps growing until backups x maxSize bytes and then starts over.
    void operator()(const std::string& message);

    // Shifts the backups up by one (backup i to i+1, the file itself to backup 1) and removes the
    // one beyond the last. When a step fails, the error goes to the standard error stream, the
    // shifts already made are undone and the rollover counts as failed.
    void rollOver(const std::wstring& fileName);

    // The stem and the extension of a file name, "/" counting as "\": C:\log\a_boot.log gives
    // C:\log\a_boot and log. Without "." in the name part the extension is empty and the stem the
    // whole name.
    static void splitFileName(const std::wstring& fileName, std::wstring& stem, std::wstring& extension);

    // The name of backup k: the stem, k, and "." with the extension when there is one.
    static std::wstring backupName(const std::wstring& stem, const std::wstring& extension, int k);

private:
    int maxSize_;
    int backups_;
    bool rolloverFailed_ = false;
    FileRetry retry_;
};

}  // namespace vq
