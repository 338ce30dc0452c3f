#pragma once
// The program file of a process, in the canonical upper-case form of platform/PathResolution.h.
#include "os/Types.h"
#include "utility/StackString.h"

namespace vq {

// The text a process that cannot be looked into gets for its image path.
constexpr const wchar_t* UNKNOWN_IMAGE_PATH = L"SYSTEM";

// Opens the process for queries and writes its image path into `path`; true whenever the process
// could be opened. A process that cannot be opened (the System process, another account's, one that
// ended) gives UNKNOWN_IMAGE_PATH and false.
bool getProcessImagePath(os::DWORD processId, StackStringTempl<>& path);
// The same for an opened process; UNKNOWN_IMAGE_PATH and false when its program cannot be read.
bool getModuleImagePath(os::HANDLE process, StackStringTempl<>& path);

}  // namespace vq
