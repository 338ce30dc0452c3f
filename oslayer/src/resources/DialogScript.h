#pragma once
// Reads a dialog script (WindowResources.h) into the dialog's template, with its size in pixels.
#include <vector>

#include "os/WindowResources.h"
#include "resources/MalformedResource.h"

namespace os::detail {

// False, with where and why, when the script does not follow the format.
bool readDialogScript(const std::vector<char>& script, DialogTemplate& dialog, ResourceProblem& problem);

}  // namespace os::detail
