#include "platform/ProgramPath.h"

#include <vector>

#include "os/Errors.h"
#include "os/FileSystem.h"

namespace vq {

std::wstring getProgramPath() {
    // The buffer grows until the whole path fits.
    std::vector<wchar_t> buffer(os::MAX_PATH);
    while (true) {
        const os::DWORD length = os::GetModuleFileNameW(nullptr, buffer.data(), static_cast<os::DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace vq
