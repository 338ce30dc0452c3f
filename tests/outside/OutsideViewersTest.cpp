// The machine's help viewer and web browser as the system starts them: real processes of the
// machine, whose links the test reads from the session desktop's state.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "machine-core/DesktopClient.h"
#include "os/Errors.h"
#include "os/Processes.h"
#include "os/Sync.h"
#include "os/System.h"
#include "support/OutsideViewers.h"
#include "support/TestMachine.h"

namespace {

using Json = nlohmann::json;

class OutsideViewersTest : public ::testing::Test {
protected:
    // Creates the help file only at the path the first help test names; the refusal test names a
    // path that is never created.
    void SetUp() override {
        testsupport::installOutsideViewers(machine.root());
        machine.createFile("drive_c/Program Files/KWZ TPN/EN_US/KWZTPN.chm", "help");
    }

    // Runs `program` with the command line `line` and returns its exit code.
    os::DWORD run(const std::wstring& program, const std::wstring& line) {
        // Given a writable, NUL-terminated copy; the line itself begins with the program, which
        // the viewer does not count as the file or address to open.
        std::vector<wchar_t> commandLine(line.begin(), line.end());
        commandLine.push_back(L'\0');
        os::STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        os::PROCESS_INFORMATION started{};
        EXPECT_TRUE(os::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, false, 0, nullptr,
                                       nullptr, &startup, &started))
            << os::GetLastError();
        os::UniqueKernelHandle process(started.hProcess);
        os::UniqueKernelHandle thread(started.hThread);
        // The 60-second wait is scaled for slow machines; if it times out the failure is recorded,
        // but the exit code is still read and returned.
        EXPECT_EQ(os::WaitForSingleObject(process.get(), testsupport::scaledTimeoutMs(std::chrono::seconds(60))),
                  os::WAIT_OBJECT_0);
        os::DWORD code = 0;
        EXPECT_TRUE(os::GetExitCodeProcess(process.get(), &code));
        return code;
    }

    Json links() {
        // Reads desktop session 1's state; every viewer run that shows something adds one entry to
        // its "links" array.
        os::detail::DesktopClient desktop(machine.root(), 1);
        return Json::parse(desktop.state())["links"];
    }

    testsupport::TestMachine machine;
};

TEST_F(OutsideViewersTest, TheHelpViewerShowsTheFileTheRestOfItsCommandLineNames) {
    const std::wstring file = L"C:\\Program Files\\KWZ TPN\\EN_US\\KWZTPN.chm";
    EXPECT_EQ(run(testsupport::HELP_VIEWER_PATH, testsupport::HELP_VIEWER_PATH + L" " + file), 0u);
    EXPECT_EQ(links(), (Json{{{"url", "C:\\Program Files\\KWZ TPN\\EN_US\\KWZTPN.chm"}, {"label", "Help: KWZTPN.chm"}}}));
}

TEST_F(OutsideViewersTest, TheHelpViewerRefusesAFileThatIsNotThere) {
    EXPECT_EQ(run(testsupport::HELP_VIEWER_PATH, testsupport::HELP_VIEWER_PATH + L" C:\\Help\\Missing.chm"), 2u);
    // A refused file adds no link at all.
    EXPECT_EQ(links(), Json::array());
}

TEST_F(OutsideViewersTest, TheBrowserShowsWebAddressesOnly) {
    const std::wstring browser = L"\"" + testsupport::BROWSER_PATH + L"\" ";
    EXPECT_EQ(run(testsupport::BROWSER_PATH, browser + L"https://support.example.com/kb?id=7"), 0u);
    // A file address is refused with 3 and an empty command line with 1; only the web address
    // appears in links, labelled with the address itself.
    EXPECT_EQ(run(testsupport::BROWSER_PATH, browser + L"file:///etc/passwd"), 3u);
    EXPECT_EQ(run(testsupport::BROWSER_PATH, browser), 1u);
    EXPECT_EQ(links(), (Json{{{"url", "https://support.example.com/kb?id=7"}, {"label", "https://support.example.com/kb?id=7"}}}));
}

}  // namespace
