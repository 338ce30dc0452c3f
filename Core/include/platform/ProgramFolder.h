#pragma once
// Files beside the running program (its resource and message libraries).
#include "utility/StackString.h"

namespace vq {

// The folder of the running program (getProgramPath, platform/ProgramPath.h) joined with
// `fileName`: C:\APP.EXE with "X.DLL" gives C:\X.DLL; an empty name gives the folder alone.
StackStringTempl<> getProgramFolderPath(const StackStringTempl<>& fileName);

}  // namespace vq
