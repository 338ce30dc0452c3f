#include "platform/ProgramName.h"

#include "platform/PathParts.h"
#include "platform/ProgramPath.h"

namespace vq {

std::wstring programNameOf(const std::wstring& programPath) {
    std::wstring path = programPath;
    const std::size_t lastSeparator = path.rfind(L'\\');
    const std::size_t dollar = path.rfind(L'$');
    if (dollar != std::wstring::npos && (lastSeparator == std::wstring::npos || dollar > lastSeparator))
        path.erase(dollar);
    std::wstring name = getFileNamePart(toBackslashes(StackStringTempl<>(path))).str();
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
}

// The module file alone names the program: the image path that stands in for the program's path
// when that cannot be read names no program ("SYSTEM").
std::wstring getProgramName() { return programNameOf(getProgramModulePath()); }

}  // namespace vq
