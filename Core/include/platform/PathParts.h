#pragma once
// Splitting and joining path texts; none of these asks the file system.
#include <string>

#include "utility/StackString.h"

namespace vq {

// Where the file name begins: after the last separator; 0 when there is none (a bare drive "C:"
// ends there instead, so its name is empty), or when the only separator is the second of a
// leading pair ("\\server"); a path that ends with a separator has its name at that separator.
int findFileNameStart(const StackStringTempl<>& path);
// The text from findFileNameStart on ("NAME.EXT" of "C:\DIR\NAME.EXT"; "\" of "C:\DIR\").
StackStringTempl<> getFileNamePart(const StackStringTempl<>& path);
// The text before findFileNameStart, without its final separator unless that is the first
// character ("C:\DIR" of "C:\DIR\NAME.EXT"; "\" of "\NAME"; empty for "NAME").
StackStringTempl<> getDirectoryPart(const StackStringTempl<>& path);
// Every "/" replaced by "\".
StackStringTempl<> toBackslashes(const StackStringTempl<>& path);

StackStringTempl<> concat(const StackStringTempl<>& first, const StackStringTempl<>& second);
// A null `first` counts as empty.
std::wstring concat(const wchar_t* first, const StackStringTempl<>& second);

}  // namespace vq
