/*
 * Returns the upper-case system folder and joins file names onto it or onto any other folder,
 * adding one separator between the two.
 */
#include "HeldText.h"
#include "platform/FileName.h"
#include "platform/PlatformInfo.h"
#include "utility/SystemStrings.h"

namespace vq {

StackStringTempl<> getSystemDirectory() {
    static HeldText held;
    return held.get([] {
        StackStringTempl<> folder;
        // If the folder cannot be read it stays empty, and getSystemFilePath then returns empty.
        getSystemDirectoryInto(folder);
        charUpper(folder);
        return folder;
    });
}

StackStringTempl<> joinFilePath(const StackStringTempl<>& folder, const StackStringTempl<>& fileName) {
    StackStringTempl<> path(folder);
    if (fileName.empty()) return path;
    // "C:\WINDOWS" plus "x.dll" gives "C:\WINDOWS\x.dll". A folder already ending in a separator
    // gets none added, and an empty folder gives "\x.dll".
    if (path.empty() || *path.charAt(path.length() - 1) != PATH_SEPARATOR) path.append(StackStringTempl<>(PATH_SEPARATOR));
    path.append(fileName);
    return path;
}

StackStringTempl<> getSystemFilePath(const StackStringTempl<>& fileName) {
    const StackStringTempl<> folder = getSystemDirectory();
    // An empty folder gives an empty path rather than a bare file name.
    if (folder.empty()) return StackStringTempl<>();
    return joinFilePath(folder, fileName);
}

}  // namespace vq
