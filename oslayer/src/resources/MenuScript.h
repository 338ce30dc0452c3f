#pragma once
// Reads a menu script (WindowResources.h) into the items of the menu it describes.
#include <vector>

#include "os/WindowResources.h"
#include "resources/MalformedResource.h"

namespace os::detail {

// False, with where and why, when the script does not follow the format.
bool readMenuScript(const std::vector<char>& script, MenuSnapshot& menu, ResourceProblem& problem);

}  // namespace os::detail
