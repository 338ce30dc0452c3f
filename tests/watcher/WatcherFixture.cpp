/*
 * Sets up the watcher inside a test machine. It links the built program into the machine's install
 * folder, starts it through a shell that sends its output to a host file, and polls until its
 * named pipe has a listener. DebugWatcher chains these steps for debug mode and checks the pipe
 * before the test goes on. The request tests call makeLogFolder before constructing DebugWatcher,
 * so the data folder value and its log folder exist when the watcher starts.
 */
#include "WatcherFixture.h"
#include "ProductRegistry.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "os/Pipes.h"
#include "os/Text.h"
#include "support/WaitUntil.h"
#include "support/TimeFactor.h"

namespace watchertest {

namespace {

// The deadline is scaled by the test time factor, so slower runs wait longer before waitForPipe
// gives up.
const std::chrono::milliseconds PIPE_DEADLINE = testsupport::scaledDeadline(std::chrono::seconds(30));
constexpr os::DWORD PIPE_POLL_MS = 100;
constexpr const char* WATCHER_HOST_FOLDER = "drive_c/Program Files/KWZ/KWZTPN/bin";
constexpr const char* WATCHER_FILE_NAME = "KWZTPNWatcher.exe";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

bool waitForPipe(const std::wstring& pipeName) {
    // Each poll blocks for up to PIPE_POLL_MS inside WaitNamedPipeW, so the loop both waits and
    // checks, and it stops as soon as any instance is found.
    return testsupport::waitUntil([&] { return os::WaitNamedPipeW(pipeName.c_str(), PIPE_POLL_MS); }, PIPE_DEADLINE);
}

void makeLogFolder(testsupport::TestMachine& machine) {
    setAppDataDirectory(DATA_FOLDER);
    std::string path = machine.hostPath("drive_c");
    for (const char* part : {"ProgramData", "KWZ", "log"}) {
        path += std::string("/") + part;
        ::mkdir(path.c_str(), 0777);
    }
}

std::string fileContent(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream content;
    // A file that did not open makes this insertion fail and leaves the stream empty, which is how
    // an unreadable file comes back as an empty string.
    content << in.rdbuf();
    return content.str();
}

std::string installWatcherProgram(const testsupport::TestMachine& machine) {
    const std::string folder = machine.hostPath(WATCHER_HOST_FOLDER);
    const std::string program = folder + "/" + WATCHER_FILE_NAME;
    std::filesystem::create_directories(folder);
    // The check lets a second call in the same machine reuse the link, where create_symlink would
    // throw on an existing path.
    if (!std::filesystem::is_symlink(program)) std::filesystem::create_symlink(WATCHER_PROGRAM, program);
    return program;
}

testsupport::ChildProcess& startWatcher(testsupport::TestMachine& machine, const std::vector<std::string>& arguments,
                                        const std::string& outputFile) {
    // exec replaces the shell with the watcher, so the child's pid and exit status are the
    // watcher's own and tests can signal it directly with kill.
    std::string command = "exec " + quoted(installWatcherProgram(machine));
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    // Each word is single-quoted for the shell, and standard error is redirected after standard
    // output into the same file.
    return machine.start({"sh", "-c", command + " > " + quoted(outputFile) + " 2>&1"});
}

std::string eventLogOf(testsupport::TestMachine& machine) {
    return fileContent(machine.hostPath("eventlog/Application.log"));
}

DebugWatcher::DebugWatcher(testsupport::TestMachine& machine, const std::string& outputFile)
    : child_(startWatcher(machine, {"-debug", "-pipe", os::wideToUtf8(TEST_PIPE)}, outputFile)) {
    EXPECT_TRUE(waitForPipe(TEST_PIPE)) << "the watcher did not serve its pipe";
}

}  // namespace watchertest
