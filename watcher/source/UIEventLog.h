#pragma once
// One user's bounded event log as the watcher writes it: the file "UIEvent_<name>.log" in the log
// folder, UTF-16LE lines ended by "\r\n", oldest first, no byte-order mark. The object keeps the
// lines newest first. The file grows by appends; once the list holds more than twice the limit the
// log was created with, the file is rewritten with the newest lines up to the current limit.
#include <cstdint>
#include <list>
#include <string>

#include "os/Types.h"

namespace watcher {

class UIEventLog {
public:
    // The path is built only for a plain name (vq::getLogFilePath); any other name leaves the log
    // without a file, so that loading it fails.
    UIEventLog(const std::wstring& logDirectory, const std::wstring& name, std::int32_t lineLimit);
    UIEventLog(const UIEventLog&) = delete;
    UIEventLog& operator=(const UIEventLog&) = delete;

    // Reads the existing file (a missing one is empty); false without a path or when it cannot be read.
    bool load();
    void setLineLimit(std::int32_t lineLimit) { lineLimit_ = lineLimit; }
    // Adds the line in front and puts it into the file, by an append or by a rewrite that trims.
    bool addLine(const std::wstring& line);
    // Removes the file and forgets the lines; true when the file is gone (or never was).
    bool deleteFile();

    std::size_t lineCount() const { return lines_.size(); }

private:
    bool appendToFile(const std::wstring& line);
    bool rewriteNewest();
    static bool writeLine(os::HANDLE file, const std::wstring& line);

    std::int32_t lineLimit_;
    const std::int64_t rewriteThreshold_;
    std::list<std::wstring> lines_;  // newest first
    std::wstring path_;
};

}  // namespace watcher
