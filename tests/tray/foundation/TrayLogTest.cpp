#include "foundation/TrayLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/TestMachine.h"
#include "support/ZoneAndClock.h"

namespace {

// The product's data folder of an XP machine without the setup's registry value.
const std::string DATA_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN";
// 15 January 2009, 13:05:09 UTC.
constexpr std::int64_t AFTERNOON = 1232024709000;
constexpr std::int64_t NIGHT = AFTERNOON - 12 * 3600 * 1000;

std::string contents(const std::string& hostPath) {
    std::ifstream file(hostPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool exists(const std::string& hostPath) { return ::access(hostPath.c_str(), F_OK) == 0; }

class TrayLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.setZone("UTC0");
        tray::setTrayLogUserName(L"Eve");
    }
    void TearDown() override { tray::setTrayLogUserName(L""); }

    testsupport::TestMachine machine;
    testsupport::ZoneAndClock clock;
};

TEST_F(TrayLogTest, LinesAreAppendedWithTheirTimeStampLineNumberAndCrlf) {
    machine.createFolder(DATA_FOLDER + "/log");
    clock.setClock(AFTERNOON);
    tray::writeTrayLog(L"Channel created.", 42);
    clock.setClock(NIGHT);
    tray::writeTrayLog(L"Session ended.");
    tray::writeTrayLog(L"caf\u00e9 \u20ac", 7);
    EXPECT_EQ(contents(machine.hostPath(DATA_FOLDER + "/log/UI_Eve.log")),
              "09/01/15 01:05:09. Line=42. Channel created.\r\n"
              "09/01/15 01:05:09. Session ended.\r\n"
              "09/01/15 01:05:09. Line=7. caf\xe9 ?\r\n");
}

// A text from the agent cannot start a line of its own in the log: its line breaks are written as
// visible escapes, every other character as it came.
TEST_F(TrayLogTest, ALineBreakInsideATextIsWrittenAsAnEscapeAndStartsNoLine) {
    machine.createFolder(DATA_FOLDER + "/log");
    clock.setClock(AFTERNOON);
    tray::writeTrayLog(L"Unknown key k\r\n09/01/15 01:05:09. Line=1. Agent stopped.", 5);
    tray::writeTrayLog(L"a\nb\rc\td\\n\u00e9");
    EXPECT_EQ(contents(machine.hostPath(DATA_FOLDER + "/log/UI_Eve.log")),
              "09/01/15 01:05:09. Line=5. Unknown key k\\r\\n09/01/15 01:05:09. Line=1. Agent stopped.\r\n"
              "09/01/15 01:05:09. a\\nb\\rc\td\\n\xe9\r\n");
}

TEST_F(TrayLogTest, EachUserHasAFileOfTheirOwn) {
    machine.createFolder(DATA_FOLDER + "/log");
    clock.setClock(AFTERNOON);
    tray::setTrayLogUserName(L"J\u00fcrgen \u738b");
    tray::writeTrayLog(L"start");
    EXPECT_EQ(contents(machine.hostPath(DATA_FOLDER + "/log/UI_J\xc3\xbcrgen \xe7\x8e\x8b.log")),
              "09/01/15 01:05:09. start\r\n");
    EXPECT_FALSE(exists(machine.hostPath(DATA_FOLDER + "/log/UI_Eve.log")));
}

TEST_F(TrayLogTest, ALineIsLostWhenTheDataFolderHasNoLogFolder) {
    machine.createFolder(DATA_FOLDER);
    tray::writeTrayLog(L"lost", 1);
    EXPECT_FALSE(exists(machine.hostPath(DATA_FOLDER + "/log")));
}

// Writes one line as a program installed in the machine does.
KWZ_CHILD_MAIN(WriteTrayLogLine) {
    tray::setTrayLogUserName(L"Eve");
    tray::writeTrayLog(L"first line", 3);
    return 0;
}

TEST_F(TrayLogTest, WithoutDataFolderTheLogFolderIsMadeUnderTheInstallationRoot) {
    // The program lies in <root>\bin, so its installation root is the machine's KWZ folder.
    machine.createFolder("drive_c/KWZ/bin");
    std::vector<std::string> command = testsupport::childCommand("WriteTrayLogLine");
    const std::string installed = machine.hostPath("drive_c/KWZ/bin/test_tray");
    ASSERT_EQ(::symlink(command[0].c_str(), installed.c_str()), 0);
    command[0] = installed;
    EXPECT_EQ(machine.run(command), 0);
    const std::string log = contents(machine.hostPath("drive_c/KWZ/log/UI_Eve.log"));
    EXPECT_NE(log.find(". Line=3. first line\r\n"), std::string::npos) << log;
}

}  // namespace
