#pragma once
// A whole machine for one test: a fresh machine folder laid out as oslayer-machine lays it out,
// named by OSLAYER_ROOT while the object lives, with its daemon running. The object ends every
// process it started (children and daemons) and removes the folder when it goes.
//
//   TestMachine machine(TestMachine::windows7x64());
//   EXPECT_EQ(machine.runChild("WriteValue", {"x"}, testsupport::NOBODY_UID), 5);
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TemporaryMachine.h"
#include "support/TimeFactor.h"

namespace testsupport {

// The Windows a test machine plays; the values are those of oslayer-machine's options.
struct MachineKind {
    std::string windowsVersion = "5.1";
    std::string architecture = "x86";
    std::vector<std::string> administrators;  // user names or uids
    bool shellFolderQueriesFail = false;
    bool autoStartServices = true;
};

class TestMachine {
public:
    // Generous: the machine is shared with the other tests running in parallel.
    static inline const std::chrono::milliseconds PROCESS_TIMEOUT = scaledDeadline(std::chrono::seconds(30));
    // How often the daemon of a test machine looks whether its folder still exists.
    static constexpr std::chrono::milliseconds FOLDER_CHECK_INTERVAL{100};

    static MachineKind windowsXp() { return MachineKind{}; }
    static MachineKind windows7x64() { return MachineKind{"6.1", "x64", {}, false, true}; }

    // `daemonOptions` go to the daemon's command line before the machine folder, after the
    // fixture's own (an option given again overrides the fixture's).
    explicit TestMachine(const MachineKind& kind = windowsXp(), std::vector<std::string> daemonOptions = {});
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    const std::string& root() const { return folder_.root(); }
    std::string hostPath(const std::string& relative) const { return folder_.hostPath(relative); }
    // As TemporaryMachine's: folders and files below the machine folder.
    void createFolder(const std::string& relative) const { folder_.createFolder(relative); }
    void createFile(const std::string& relative, const std::string& contents = std::string()) const {
        folder_.createFile(relative, contents);
    }

    // The pid of the daemon serving the machine; none when none does.
    std::optional<pid_t> daemonPid() const;
    // Kills the daemon as a crash would (SIGKILL) and waits for its end; the next client that
    // needs it starts a new one.
    void killDaemon();

    // The pid of the desktop serving `session`; none when none does.
    std::optional<pid_t> desktopPid(std::uint32_t session = 1) const;
    // Kills the session's desktop as a crash would (SIGKILL) and waits for its end; the next call
    // that needs it starts a new one.
    void killDesktop(std::uint32_t session = 1);

    // Lets processes of other accounts enter the machine folder.
    void letOtherAccountsEnter() const { folder_.letOtherAccountsEnter(); }
    // Starts a program in the machine, as the current account or as `user` (the machine folder is
    // then opened to other accounts).
    ChildProcess& start(const std::vector<std::string>& command, std::optional<uid_t> user = std::nullopt);
    // Starts this test program's child function `name` in the machine.
    ChildProcess& startChild(const std::string& name, const std::vector<std::string>& arguments = {},
                             std::optional<uid_t> user = std::nullopt);
    // Runs it to its end and returns its exit status; fails the test when it does not end in time.
    int run(const std::vector<std::string>& command, std::optional<uid_t> user = std::nullopt);
    int runChild(const std::string& name, const std::vector<std::string>& arguments = {},
                 std::optional<uid_t> user = std::nullopt);

private:
    void startDaemon();
    void stopDaemon();

    TemporaryMachine folder_;
    std::vector<std::string> daemonOptions_;
    pid_t ownDaemon_ = 0;
    std::list<ChildProcess> children_;
};

}  // namespace testsupport
