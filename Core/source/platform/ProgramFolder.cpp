/*
 * Builds a path to a file that sits beside the running program.
 */
#include "platform/ProgramFolder.h"

#include "platform/FileName.h"
#include "platform/PlatformInfo.h"
#include "platform/ProgramPath.h"

namespace vq {

StackStringTempl<> getProgramFolderPath(const StackStringTempl<>& fileName) {
    const std::wstring program = getProgramPath();
    // "C:\A\b.exe" yields the folder "C:\A". A path with no separator is used whole as the folder,
    // and a separator at index 0 leaves the folder empty.
    const std::size_t separator = program.rfind(PATH_SEPARATOR);
    std::wstring folder;
    if (separator == std::wstring::npos)
        folder = program;
    else if (separator > 0)
        folder = program.substr(0, separator);
    return joinFilePath(StackStringTempl<>(folder), fileName);
}

}  // namespace vq
