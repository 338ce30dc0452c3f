#pragma once
// Paths that come from outside the process (image paths of other processes, registry values
// written by the product's setup, paths with environment variables, short 8.3 names, native NT
// forms) turned into one canonical form that names the real file, also for a 32-bit program on
// 64-bit Windows.
#include "utility/StackString.h"

namespace vq {

// The text in upper case and, when it begins with "%", its environment expansion in upper case;
// the upper-case text when it does not begin with "%" or the expansion fails.
StackStringTempl<> expandLeadingVariable(const StackStringTempl<>& text);

// Writes the long form of `path` (GetLongPathNameW; the long-path prefix is used for long paths and
// removed from the result) into `out` and returns its length; 0 and an empty `out` when the system
// cannot give it or gives a folder ending with "\" (a root).
int getLongPathName(const StackStringTempl<>& path, StackStringTempl<>& out);

// Removes a leading long-path prefix: "\\?\C:\..." becomes "C:\...", "\\?\UNC\server\..." becomes
// "\\server\...".
void stripLongPathPrefix(StackStringTempl<>& path);

// Resolves `input` into `out`: removes an NTFS stream suffix (":$..."); maps "\SystemRoot\",
// "\??\", a leading "%VARIABLE%" and short names; under WOW64 maps the system folder to SYSNATIVE
// and a missing file under the program folder to the 32-bit program folder when it lies there; and
// normalises what it changed (upper case, one "\" between parts, a leading "\\" kept, anything
// after " /" kept as switches). True when `out` holds the resolved path; false when the input needs
// no resolution (callers keep the input; `out` may then be empty or partial).
bool resolveFileName(StackStringTempl<>& out, const StackStringTempl<>& input);

}  // namespace vq
