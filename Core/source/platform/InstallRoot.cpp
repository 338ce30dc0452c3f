#include "platform/InstallRoot.h"


#include "os/PlainMutex.h"
#include "platform/ProgramPath.h"

namespace vq {

std::wstring installRootOf(const std::wstring& programPath) {
    const std::size_t file = programPath.rfind(L'\\');
    if (file == std::wstring::npos || file == 0) return std::wstring();
    const std::size_t folder = programPath.rfind(L'\\', file - 1);
    return programPath.substr(0, folder == std::wstring::npos ? file : folder);
}

std::wstring getInstallRoot() {
    // Any thread may ask first; the lock keeps two first computations from racing on the value.
    // Both outlive the statics whose destruction may still ask.
    static auto* lock = new os::PlainMutex;
    static auto* held = new std::wstring;
    os::PlainLock guard(*lock);
    if (held->empty()) *held = installRootOf(getProgramPath());
    return *held;
}

}  // namespace vq
