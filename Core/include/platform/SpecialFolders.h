#pragma once
// The folders a program of the system needs on any Windows: the SYSNATIVE alias of the real
// system folder and the two program folders (found at their first use and kept, in upper case),
// the common application-data folder, and the product's data folder.
#include <string>

#include "utility/StackString.h"

namespace vq {

// Under WOW64 the Windows folder followed by "\SYSNATIVE" (the alias through which a 32-bit process
// reaches the real system folder); empty otherwise.
StackStringTempl<> getSysnativeDirectory();
// The program folder: the shell's, except under WOW64 (where the shell shows the 32-bit one) or
// when the shell cannot tell it: then %SYSTEMDRIVE% followed by "\Program Files".
StackStringTempl<> getProgramFilesDirectory();
// The 32-bit program folder: the shell's, or %SYSTEMDRIVE% followed by "\Program Files (x86)".
StackStringTempl<> getProgramFilesX86Directory();

// The common application-data folder in upper case; empty, with a warning logged, when the shell
// cannot tell it.
StackStringTempl<> getCommonAppDataFolder();

// Writes the product's data folder into `folder` and returns whether it exists. The folder is the
// "AppDataDirectory" value the product's setup keeps under its key (in the 32-bit registry view),
// resolved, or else <common application data>\KWZ TPN\TPN. False when no folder can be found
// (`folder` empty) or the folder found does not exist (`folder` holds it).
bool getAppDataDirectory(std::wstring& folder);

}  // namespace vq
