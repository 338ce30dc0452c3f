#pragma once
// The file system as a 32-bit program sees it on a 64-bit machine (every program of the system is
// one): <windows>\System32 and everything below it name the 32-bit system folder
// <windows>\SysWOW64, and the alias <windows>\Sysnative names the native System32. On a 32-bit
// machine nothing is redirected and Sysnative does not exist.
#include <string>
#include <vector>

namespace os::detail {

// Rewrites the components of an absolute path on `drive` (a letter of either case) as that view
// shows them; leaves them alone on a 32-bit machine or without one.
void applyWow64FileSystemView(wchar_t drive, std::vector<std::wstring>& components);

}  // namespace os::detail
