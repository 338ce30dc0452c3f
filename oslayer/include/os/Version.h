#pragma once
// The version resource of a program file (a 32- or 64-bit PE image, or a program built for the
// machine, which carries its resources in a section of its own, see oslayer-resources), read as the
// version library reads it: the size of the block it needs, the block itself, and values looked up
// in the block.
#include "os/Types.h"

namespace os {

// The size of the block GetFileVersionInfoW fills for the file, or 0 with the last error: 2 (file
// not found), 5 (not a file that can be read), 1812 (neither a PE image nor a program with a
// resource section, or one whose headers or resource directory are damaged), 1813 (no well-formed
// version resource). `handle` receives 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);

// Fills `data` (`length` bytes, at least the size above, aligned as any allocation is) with the
// file's version block. FALSE with the last error as above, or 122 when `length` is too small.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, void* data);

// Looks up a value in a block filled by GetFileVersionInfoW. `subBlock` names it by its path of
// keys, compared without regard to case: "\" is the fixed file information,
// "\VarFileInfo\Translation" the table of (language, code page) pairs,
// "\StringFileInfo\<lang><cp>\<name>" a text. A text comes back as a wide string, `length` counting its characters with the terminator;
// any other value as its bytes, `length` counting them. FALSE (last error 1813) when the path
// names nothing; FALSE (87) for a null argument.
BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* length);

}  // namespace os
