#pragma once
// The machine's help viewer and web browser (outside/help, outside/browser) installed into a test's
// machine where the system finds them: hh.exe as C:\Windows\hh.exe with the ".chm" association that
// FindExecutableW follows, the browser under HKEY_CLASSES_ROOT\http\shell\open\command. Both hand
// what they are asked to open to the session's desktop, whose state lists it under "links".
#include <string>

namespace testsupport {

inline const std::wstring HELP_VIEWER_PATH = L"C:\\Windows\\hh.exe";
inline const std::wstring BROWSER_PATH = L"C:\\Program Files\\Web Browser\\browser.exe";

// Links the built programs into the machine folder `machineRoot` and registers them in its
// registry (the machine's daemon must be running: TestMachine). Throws std::runtime_error on failure.
void installOutsideViewers(const std::string& machineRoot);

}  // namespace testsupport
