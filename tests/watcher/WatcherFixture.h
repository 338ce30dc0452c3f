#pragma once
// A machine with the watcher installed in it as the product's setup lays it out, running from the
// console ("-debug -pipe <name>") or as a service, its log folder made under the product's data
// folder, and the pipe served before the test goes on.
#include <string>
#include <vector>

#include "WatcherTestClient.h"
#include "support/TestMachine.h"

namespace watchertest {

// The pipe the watcher serves unless told otherwise, and the one the tests name in debug mode.
constexpr const wchar_t* DEFAULT_PIPE = L"\\\\.\\pipe\\KWZ7B14C58C-E30D-11DB-B553-F88A56D89593";
constexpr const wchar_t* TEST_PIPE = L"\\\\.\\pipe\\WatcherUnderTest";
constexpr const wchar_t* DATA_FOLDER = L"C:\\ProgramData\\KWZ";
constexpr const char* LOG_FOLDER_HOST = "drive_c/ProgramData/KWZ/log";
// Where the setup puts the watcher: in the "bin" folder below the installation root, whose "log"
// folder holds the boot logs, and the event logs when the product has no data folder.
constexpr const wchar_t* WATCHER_PATH = L"C:\\Program Files\\KWZ\\KWZTPN\\bin\\KWZTPNWatcher.exe";
constexpr const char* INSTALL_ROOT_LOG_HOST = "drive_c/Program Files/KWZ/KWZTPN/log";

// Waits until a server listens on the pipe; false when none did in time.
bool waitForPipe(const std::wstring& pipeName);
// Points the product's data folder at DATA_FOLDER and makes its log folder, open to every account.
void makeLogFolder(testsupport::TestMachine& machine);
// The whole content of a host file; empty when it cannot be read.
std::string fileContent(const std::string& hostPath);

// Puts the built program into the machine at WATCHER_PATH, unless it is there, and returns its host
// path.
std::string installWatcherProgram(const testsupport::TestMachine& machine);
// Starts the watcher program from WATCHER_PATH with `arguments`, its standard output and error in `outputFile`.
testsupport::ChildProcess& startWatcher(testsupport::TestMachine& machine, const std::vector<std::string>& arguments,
                                        const std::string& outputFile);
// The reports of the machine's application event log.
std::string eventLogOf(testsupport::TestMachine& machine);

class DebugWatcher {
public:
    // Starts the watcher in debug mode with its output in `outputFile` (a host path).
    DebugWatcher(testsupport::TestMachine& machine, const std::string& outputFile);
    pid_t pid() const { return child_.pid(); }
    testsupport::ChildProcess& process() { return child_; }

private:
    testsupport::ChildProcess& child_;
};

}  // namespace watchertest
