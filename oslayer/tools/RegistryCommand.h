#pragma once
// oslayer-machine reg: reads and writes the registry of the machine the process runs in, through
// the layer's registry functions like any program and as the account that runs the tool, so the
// daemon's access rules hold (an ordinary user reads HKEY_LOCAL_MACHINE and writes only its own
// HKEY_CURRENT_USER). Keys are seen as the system's programs see them: on a 64-bit machine in the
// 32-bit view.
//
//   query KEY [VALUE]               the key's values (name, type, data) and subkeys, or one value
//   add KEY [VALUE [TYPE DATA]]     creates the key, and sets the value (an empty REG_SZ without
//                                   TYPE and DATA)
//   delete KEY [VALUE]              deletes the key (it must have no subkeys) or the value
//
// KEY begins with its root, short or long: HKLM, HKCU, HKCR, HKU or HKEY_LOCAL_MACHINE ... .
#include <string>
#include <vector>

namespace machinetool {

// Runs the command in `arguments` (the words after the machine folder) and returns the tool's exit
// status; a refusal of the registry is written with its system text and code. Throws UsageError.
int runRegistryCommand(const std::vector<std::string>& arguments);

}  // namespace machinetool
