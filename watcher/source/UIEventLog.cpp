#include "UIEventLog.h"

#include <algorithm>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"
#include "platform/FileCalls.h"
#include "utility/LineFile.h"
#include "utility/LogFileNames.h"

namespace watcher {

UIEventLog::UIEventLog(const std::wstring& logDirectory, const std::wstring& name, std::int32_t lineLimit)
    : lineLimit_(lineLimit), rewriteThreshold_(2 * static_cast<std::int64_t>(lineLimit)) {
    vq::getLogFilePath(logDirectory, vq::UI_EVENT_FILE_KIND, vq::LOG_FILE_EXTENSION, name, path_);
}

bool UIEventLog::load() {
    lines_.clear();
    if (path_.empty()) return false;
    // The reader's file gives the lines newest first, all of them with no limit.
    vq::LineFile file(0, path_);
    if (!file.load()) return false;
    std::wstring line;
    for (bool more = file.firstLine(line); more; more = file.nextLine(line)) lines_.push_back(line);
    return true;
}

bool UIEventLog::addLine(const std::wstring& line) {
    lines_.push_front(line);
    const auto count = static_cast<std::int64_t>(lines_.size());
    // The threshold stays as the log was created, while the limit follows each request: when the
    // current limit would trim nothing, the line is appended, so that it is in the file when the
    // caller hears of success.
    if (rewriteThreshold_ != 0 && count > rewriteThreshold_ && lineLimit_ > 0 && count > lineLimit_)
        return rewriteNewest();
    return appendToFile(line);
}

bool UIEventLog::appendToFile(const std::wstring& line) {
    if (path_.empty()) return false;
    os::UniqueKernelHandle file(vq::createFile(path_.c_str(), os::FILE_APPEND_DATA, os::FILE_SHARE_READ, nullptr,
                                               os::OPEN_ALWAYS, os::FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    return writeLine(file.get(), line);
}

bool UIEventLog::rewriteNewest() {
    if (path_.empty()) return false;
    os::UniqueKernelHandle file(vq::createFile(path_.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                                               os::FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    lines_.resize(static_cast<std::size_t>(lineLimit_));
    bool written = true;
    for (auto line = lines_.rbegin(); line != lines_.rend() && written; ++line) written = writeLine(file.get(), *line);
    return written;
}

bool UIEventLog::writeLine(os::HANDLE file, const std::wstring& line) {
    const std::string bytes = os::toUtf16le(line);
    const std::string lineEnd = os::toUtf16le(vq::LINE_END);
    os::DWORD done = 0;
    if (!os::WriteFile(file, bytes.data(), static_cast<os::DWORD>(bytes.size()), &done, nullptr)) return false;
    // The text is what counts; a line end that did not make it is completed by the next rewrite.
    os::WriteFile(file, lineEnd.data(), static_cast<os::DWORD>(lineEnd.size()), &done, nullptr);
    return true;
}

bool UIEventLog::deleteFile() {
    if (!path_.empty() && !vq::deleteFile(path_.c_str())) {
        const os::DWORD error = os::GetLastError();
        if (error != os::ERROR_FILE_NOT_FOUND && error != os::ERROR_PATH_NOT_FOUND) return false;
    }
    lines_.clear();
    return true;
}

}  // namespace watcher
