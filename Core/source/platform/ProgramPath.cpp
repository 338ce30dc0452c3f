#include "platform/ProgramPath.h"

#include <vector>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/System.h"
#include "platform/ProcessImagePath.h"

namespace vq {

std::wstring getProgramModulePath() {
    std::vector<wchar_t> buffer(os::MAX_PATH);
    while (true) {
        const os::DWORD length = os::GetModuleFileNameW(nullptr, buffer.data(), static_cast<os::DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring getProgramPath() {
    const std::wstring started = getProgramModulePath();
    if (!started.empty()) return started;
    // The process's own image path still names the program, in its canonical form; a process that
    // cannot look into itself gets UNKNOWN_IMAGE_PATH, as any other process would.
    StackStringTempl<> image;
    getProcessImagePath(os::GetCurrentProcessId(), image);
    return image.str();
}

}  // namespace vq
