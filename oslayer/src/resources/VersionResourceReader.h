#pragma once
// Finds the version resource of a PE image, or of a program built for the machine (a host program
// whose ".rsrc" section holds its resources), and reads its bytes. Every offset and size read from the
// file is checked against the file and the structure that holds it, so a damaged or hostile file
// gives an error, never a read outside what was read from disk.
#include <string>
#include <vector>

#include "os/Types.h"

namespace os::detail {

// The raw VS_VERSIONINFO resource of the file (host path). Returns 0 or the error code described
// for GetFileVersionInfoSizeW.
DWORD readVersionResource(const std::string& hostPath, std::vector<unsigned char>& resource);

}  // namespace os::detail
