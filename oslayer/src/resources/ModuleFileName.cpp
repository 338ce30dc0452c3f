// The path of the process's own program.
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "base/Machine.h"
#include "base/TextDelivery.h"
#include "resources/ResourceLibrary.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"

namespace os {

namespace {

constexpr const char* OWN_PROGRAM_LINK = "/proc/self/exe";

// The path the program was started by (AT_EXECFN), so a program installed into the machine sees
// itself there even when the host reaches it through a link. A relative start path depended on the
// working directory of that moment; the kernel's record of the program's file stands in for it.
std::wstring ownProgramPath() {
    const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started != nullptr && started[0] == '/') return detail::windowsPathFromHost(started);
    char target[PATH_MAX];
    ssize_t length = readlink(OWN_PROGRAM_LINK, target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::wstring();
    return detail::windowsPathFromHost(std::string(target, static_cast<std::size_t>(length)));
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (buffer == nullptr && size > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring path;
    if (module == nullptr) {
        path = ownProgramPath();
    } else if (const std::shared_ptr<detail::ResourceLibrary> library = detail::findLibrary(module)) {
        path = library->windowsFolder();
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return detail::deliverCutText(path, buffer, size);
}

}  // namespace os
