// The watcher's side of the line file: adding lines while keeping the file bounded, and removing it.
#include "os/Errors.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"
#include "platform/FileCalls.h"
#include "utility/LineFile.h"

namespace vq {

bool LineFile::addLine(const std::wstring& line) {
    lines_.push_front(line);
    const auto count = static_cast<std::int64_t>(lines_.size());
    // The threshold stays as the log was made, while the limit follows each request: when the
    // current limit would trim nothing, the line is appended, so that it is in the file when the
    // caller hears of success.
    if (rewriteThreshold_ != 0 && count > rewriteThreshold_ && maxLines_ > 0 && count > maxLines_)
        return rewriteNewest();
    return appendToFile(line);
}

bool LineFile::appendToFile(const std::wstring& line) {
    if (path_.empty()) return false;
    os::UniqueKernelHandle file(createFile(path_.c_str(), os::FILE_APPEND_DATA, os::FILE_SHARE_READ, nullptr,
                                           os::OPEN_ALWAYS, os::FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    return writeLine(file.get(), line);
}

bool LineFile::rewriteNewest() {
    if (path_.empty()) return false;
    os::UniqueKernelHandle file(createFile(path_.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                                           os::FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    lines_.resize(static_cast<std::size_t>(maxLines_));
    restartIteration();
    bool written = true;
    for (auto line = lines_.rbegin(); line != lines_.rend() && written; ++line) written = writeLine(file.get(), *line);
    return written;
}

bool LineFile::writeLine(os::HANDLE file, const std::wstring& line) {
    const std::string bytes = os::toUtf16le(line);
    const std::string lineEnd = os::toUtf16le(LINE_END);
    os::DWORD done = 0;
    if (!os::WriteFile(file, bytes.data(), static_cast<os::DWORD>(bytes.size()), &done, nullptr)) return false;
    // The text is what counts; a line end that did not make it is completed by the next rewrite.
    os::WriteFile(file, lineEnd.data(), static_cast<os::DWORD>(lineEnd.size()), &done, nullptr);
    return true;
}

bool LineFile::deleteFile() {
    if (!path_.empty() && !vq::deleteFile(path_.c_str())) {
        const os::DWORD error = os::GetLastError();
        if (error != os::ERROR_FILE_NOT_FOUND && error != os::ERROR_PATH_NOT_FOUND) return false;
    }
    lines_.clear();
    restartIteration();
    return true;
}

}  // namespace vq
