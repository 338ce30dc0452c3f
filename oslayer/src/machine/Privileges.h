#pragma once
// The privileges of the process's token. A Windows token belongs to its process, so enabling a
// privilege through any handle of it holds for the whole process.
#include "os/Security.h"

namespace os::detail {

enum class Privilege { Shutdown };

// The privilege a local identifier names; false for one the layer does not know.
bool privilegeOf(const LUID& luid, Privilege& privilege);
LUID luidOf(Privilege privilege);

bool privilegeEnabled(Privilege privilege);
void enablePrivilege(Privilege privilege, bool enabled);

}  // namespace os::detail
