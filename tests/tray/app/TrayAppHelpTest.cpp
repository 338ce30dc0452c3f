// The tray's libraries and help as the person meets them: the help viewer the machine has, and the
// boxes on the session's desktop, which the test answers as the person would.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>

#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "tray/foundation/SampleTexts.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "UI/UiSettings.h"
#include "machine-core/DesktopClient.h"
#include "os/Processes.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/OutsideViewers.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using Json = nlohmann::json;

const std::wstring PROGRAM_FOLDER = L"C:\\Program Files\\KWZ TPN";
// The path holds blanks; the first help test expects the viewer to get it unquoted.
const std::wstring HELP_PATH = PROGRAM_FOLDER + L"\\EN_US\\KWZTPN.chm";
const std::string TRAY_LOG = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log/UI_Eve.log";

class TrayAppHelpTest : public ::testing::Test {
protected:
    // uiSettings is global, so SetUp saves its language and TearDown restores it. The messages.txt
    // file lets the English message library be found, and the current directory is set to the
    // program folder.
    void SetUp() override {
        savedLanguage = vq::uiSettings.LanguageLocale;
        vq::uiSettings.LanguageLocale = L"EN_US";
        machine.createFile("drive_c/Program Files/KWZ TPN/EN_US/PanelTexts.dll/messages.txt", "[0x0409]\n");
        ASSERT_TRUE(os::SetCurrentDirectoryW(PROGRAM_FOLDER.c_str()));
    }
    void TearDown() override { vq::uiSettings.LanguageLocale = savedLanguage; }

    // The help file of English in the program folder, picked as at start-up.
    void installHelpFile() {
        machine.createFile("drive_c/Program Files/KWZ TPN/EN_US/KWZTPN.chm", "help");
        // PickLanguageFile returns 0 when the file for the language exists, and non-zero when it
        // is missing.
        ASSERT_EQ(app.PickLanguageFile(app.helpFile, tray::TrayAppState::HELP_FILE), 0u);
    }
    Json links() {
        // Reads session 1's desktop state and returns its list of links that viewers have shown.
        os::detail::DesktopClient desktop(machine.root(), 1);
        return Json::parse(desktop.state())["links"];
    }

    testsupport::TestMachine machine;
    traytest::SampleTexts texts;
    tray::CTrayApp app;
    std::wstring savedLanguage;
};

// The viewer gets the path after its own, unquoted though it holds blanks, and shows it whole.
TEST_F(TrayAppHelpTest, HelpOpensTheLanguagesHelpFileInTheMachinesViewer) {
    testsupport::installOutsideViewers(machine.root());
    installHelpFile();
    app.ShowHelp();
    Json shown;
    // The link may not be listed at once, so the test polls until the desktop lists one. It fails
    // with the given message on timeout.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        shown = links();
        return !shown.empty();
    }, [] { return std::string("the desktop lists no link"); }));
    // Exactly one link: the full help path, labelled "Help: " followed by the file name.
    EXPECT_EQ(shown, (Json{{{"url", os::wideToUtf8(HELP_PATH)}, {"label", "Help: KWZTPN.chm"}}}));
}

TEST_F(TrayAppHelpTest, AMissingHelpFileIsToldInABoxAndNothingStarts) {
    testsupport::installOutsideViewers(machine.root());
    // No help file was installed, so the pick fails and helpFile gives ShowHelp nothing to open.
    EXPECT_NE(app.PickLanguageFile(app.helpFile, tray::TrayAppState::HELP_FILE), 0u);
    // The answerer is set up before ShowHelp so that it can answer the box that ShowHelp raises
    // and record what it showed.
    traytest::DesktopBoxAnswerer answerer(machine.root());
    app.ShowHelp();
    const Json box = answerer.box();
    EXPECT_EQ(box["text"], "The help file KWZTPN.chm could not be found.");
    EXPECT_EQ(box["caption"], "KWZ TPN");
    EXPECT_EQ(box["icon"], "error");
    // No link means no viewer was started.
    EXPECT_EQ(links(), Json::array());
}

TEST_F(TrayAppHelpTest, AMachineWithoutAHelpViewerIsToldInABox) {
    // No outside viewers are installed here, so the file is found but hh.exe is not.
    installHelpFile();
    traytest::DesktopBoxAnswerer answerer(machine.root());
    app.ShowHelp();
    const Json box = answerer.box();
    EXPECT_EQ(box["text"], "The help file hh.exe could not be found.");
    EXPECT_EQ(box["caption"], "KWZ TPN");
    EXPECT_EQ(box["icon"], "error");
}

// Without its libraries the program can read no title: the box's caption is its command line.
TEST_F(TrayAppHelpTest, MissingLibrariesAreToldWithTheCommandLineAsCaption) {
    // Each case names a loader by member pointer, with the box text and tray log line it must
    // produce.
    struct Case {
        const char* what;
        bool (tray::CTrayApp::*load)();
        const char* text;
        const char* logLine;
    };
    const Case cases[] = {
        {"shared resources", &tray::CTrayApp::LoadCommonResources, "Failed to load resources dll file. Click OK to exit.",
         "Line=1603. Failed to load resources dll file. Click OK to exit.\r\n"},
        {"messages, none picked", &tray::CTrayApp::LoadMessagesDll, "Failed to load messages dll file. Click OK to exit.",
         "Line=1628. Failed to load messages dll file. Click OK to exit.\r\n"},
    };
    // The log folder and user name are set so that the failure lines reach UI_Eve.log.
    machine.createFolder("drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log");
    tray::setTrayLogUserName(L"Eve");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        traytest::DesktopBoxAnswerer answerer(machine.root());
        EXPECT_FALSE((app.*c.load)());
        const Json box = answerer.box();
        EXPECT_EQ(box["text"], c.text);
        // The caption is the process's own command line. The next check confirms it names the
        // test_tray binary.
        EXPECT_EQ(box["caption"], os::wideToUtf8(os::GetCommandLineW()));
        EXPECT_NE(box["caption"].get<std::string>().find("test_tray"), std::string::npos);
        EXPECT_EQ(box["icon"], "error");
        // Neither failed load leaves a shared resources library behind.
        EXPECT_FALSE(app.sharedResources);
        std::ifstream log(machine.hostPath(TRAY_LOG), std::ios::binary);
        const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(logged.find(c.logLine), std::string::npos) << logged;
    }
    // Resets the log user name, since this test set it itself rather than in the fixture.
    tray::setTrayLogUserName(L"");
}

TEST_F(TrayAppHelpTest, ThePickedMessageLibraryIsLoadedWithoutABox) {
    // The program folder must be set for the message library to be found there. The pick succeeds
    // because SetUp created messages.txt.
    app.programFolder = PROGRAM_FOLDER;
    ASSERT_EQ(app.PickLanguageFile(app.messageLibrary, tray::TrayAppState::MESSAGE_LIBRARY), 0u);
    EXPECT_TRUE(app.LoadMessagesDll());
    // The desktop lists no boxes, so a successful load raised none.
    EXPECT_EQ(Json::parse(os::detail::DesktopClient(machine.root(), 1).state())["boxes"], Json::array());
}

}  // namespace
