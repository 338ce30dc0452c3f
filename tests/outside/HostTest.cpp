// outside/host calls a library's export as the setup calls `installer` and the outside host calls
// `utility`: by its plain name or by its decorated one, with the host's own name as argv[0].
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/ChildProcess.h"
#include "support/TestMachine.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TestMachine;

// Runs the host with `arguments` after its own path and waits up to PROCESS_TIMEOUT; a host that
// has not ended by then is killed and reported as -1, a value the checks below never expect.
int host(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {HOST_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess child(command);
    std::optional<int> status = child.wait(TestMachine::PROCESS_TIMEOUT);
    if (!status) child.kill();
    return status.value_or(-1);
}

// A file that cannot be opened, such as one the probe never wrote, gives an empty list.
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class Host : public ::testing::Test {
protected:
    // The process id in the name keeps concurrent test processes apart; std::filesystem::remove
    // returns false for a file that was never written, so the destructor does not throw.
    Host() : record((std::filesystem::temp_directory_path() / ("kwz-host-" + std::to_string(::getpid()))).string()) {}
    ~Host() override { std::filesystem::remove(record); }
    const std::string record;
};

TEST_F(Host, PassesItsOwnNameAndTheRestOfTheCommandLine) {
    EXPECT_EQ(host({HOST_PROBE_LIBRARY, "plain", record, "install", "two words", "\xC3\xA9t\xC3\xA9"}), 105);
    // The probe records its argument count and then its arguments: 5 here, with the host's path
    // first and the library and mode words left out.
    EXPECT_EQ(linesOf(record),
              (std::vector<std::string>{"5", HOST_PROGRAM, record, "install", "two words", "\xC3\xA9t\xC3\xA9"}));
}

TEST_F(Host, FindsAnExportUnderTheNameTheCompilerGivesIt) {
    EXPECT_EQ(host({HOST_PROBE_LIBRARY, "decorated", record}), 202);
    // The count line, the host's path and the record path.
    EXPECT_EQ(linesOf(record).size(), 3u);
}

TEST_F(Host, SaysSoWhenTheLibraryOrTheExportIsMissing) {
    EXPECT_EQ(host({HOST_PROBE_LIBRARY, "absent", record}), 127);
    EXPECT_EQ(host({"/nonexistent/libNothing.so", "plain", record}), 127);
    EXPECT_EQ(host({HOST_PROBE_LIBRARY}), 2);
    // Neither a missing export, a missing library nor a missing mode runs the probe, so nothing is
    // written.
    EXPECT_FALSE(std::filesystem::exists(record));
}

}  // namespace
