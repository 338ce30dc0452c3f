#pragma once
// Whether a path names a file that is there to be read or run: one that exists and is not a folder.
#include <string>

namespace tray {

// The path is taken as it stands: wildcards are no pattern, so "*.exe" names no file.
bool isExistingFile(const std::wstring& path);

}  // namespace tray
