// The language changed while the tray runs: a program folder with English and German message
// libraries, reportable-event configurations of both languages, and the hidden frame on the
// session's desktop with the agent service installed but stopped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "frame/FrameMessages.h"
#include "frame/HiddenFrame.h"
#include "tray/foundation/SampleTexts.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "machine-core/DesktopClient.h"
#include "oslayer/RegistryTestSupport.h"
#include "os/Dialog.h"
#include "os/Text.h"
#include "os/Windows.h"
#include "support/InstalledAgent.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"
#include "utility/StringCipher.h"
#include "utility/StringConversion.h"

namespace {

using Json = nlohmann::json;

// The program folder holds one subfolder per language with PanelTexts.dll/messages.txt; the data
// folder holds the configurations and the logs.
const std::string PROGRAM_FOLDER = "drive_c/Program Files/KWZ TPN/";
const std::string DATA_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/";

// Reads a whole file as bytes; a file that does not exist gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class LanguageChangeTest : public ::testing::Test {
protected:
    // Both languages' message texts are copied into the machine, so a change to DE_DE can find its
    // library.
    void SetUp() override {
        machine.createFolder(DATA_FOLDER + "log");
        for (const char* language : {"EN_US", "DE_DE"})
            machine.createFile(PROGRAM_FOLDER + language + "/PanelTexts.dll/messages.txt",
                               readFile(std::string(KWZ_OUTSIDE_RESOURCES) + "/" + language +
                                        "/PanelTexts.dll/messages.txt"));
        // The sample configurations of both languages.
        for (const char* language : {"EN_US", "DE_DE"}) {
            const std::string file = std::string("config/") + language + "/ReportableEvents.xml";
            // The configurations are stored enciphered, as encipher makes them; they are read from
            // the folder above KWZ_OUTSIDE_RESOURCES.
            machine.createFile(DATA_FOLDER + file, encipher(readFile(std::string(KWZ_OUTSIDE_RESOURCES) + "/../" + file)));
        }
        // One stored detection of Eve's, which the history shows.
        machine.createFile(DATA_FOLDER + "log/UIEvent_Eve.log",
                           os::toUtf16le(L"1,ThreatDetected,threat=Worm,2009-01-15T10:20:30Z\r\n"));

        // Set-up follows start-up's order: the user and the settings come first, then the shared
        // resources and the resource handle, before any language file is picked.
        tray::setTrayLogUserName(L"Eve");
        app.userName = L"Eve";
        app.programFolder = L"C:\\Program Files\\KWZ TPN";
        ASSERT_TRUE(os::SetCurrentDirectoryW(app.programFolder.c_str()));
        app.uiSettings.LanguageLocale = L"EN_US";
        app.sharedResources.reset(os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str()));
        os::AfxSetResourceHandle(app.sharedResources.get());
        // As start-up does.
        app.PickLanguageFile(app.helpFile, tray::TrayAppState::HELP_FILE);
        app.PickLanguageFile(app.skinLibrary, tray::TrayAppState::SKIN_LIBRARY);
        // The message library must be picked, with a result of 0, and loaded before the languages
        // are built and their labels registered, and all of that before the English configuration
        // loads.
        ASSERT_EQ(app.PickLanguageFile(app.messageLibrary, tray::TrayAppState::MESSAGE_LIBRARY), 0u);
        ASSERT_TRUE(app.LoadMessagesDll());
        app.BuildSupportedLanguages();
        app.RegisterLanguageLabels(app.messageLibrary);
        ASSERT_TRUE(app.LoadReportableEvents(L"EN_US"));
        std::wstring errorText;
        // Agent access is opened before the frame is made, because the tooltip check below reads
        // the agent's state.
        ASSERT_TRUE(app.OpenAgentServiceAccess(errorText)) << vq::wideToUtf8(errorText);
        frame = new tray::CHiddenFrame(app, 50);
        ASSERT_TRUE(frame->Create(nullptr, L"hidden frame"));
        // The frame becomes the main window before the history loads. LoadUiEventLogs with no
        // arguments fills app.lists, which historyText reads.
        app.m_pMainWnd = frame;
        ASSERT_TRUE(app.LoadUiEventLogs());
        ASSERT_EQ(historyText(), L"Threat detected");
        // The agent is installed but not started, so the icon shows the stopped text.
        ASSERT_EQ(tooltip(), "KWZ TPN - the protection service is not running");
    }
    // Undoes the state the set-up left outside the fixture: the main window, the resource handle,
    // the log user, and the formatter's module, which is freed and marked unloaded so the next
    // set-up loads it afresh.
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        if (frame != nullptr) frame->DestroyWindow();
        os::AfxSetResourceHandle(nullptr);
        tray::setTrayLogUserName(L"");
        vq::MsgFormatter::get()->freeModule();
        vq::MsgFormatter::get()->setLoaded(false);
    }

    static std::string encipher(const std::string& plain) {
        // A U+FEFF mark is put before the text, which is turned into UTF-16LE bytes and then given
        // to encryptBytes.
        return vq::StringCipher().encryptBytes(os::toUtf16le(L"\uFEFF" + os::utf8ToWide(plain)));
    }
    std::wstring historyText() {
        tray::CActivityArray& history = app.lists.activityPage;
        // The only row's text, or else a count such as "(2 rows)", so a failed check shows how
        // many rows there were.
        return history.GetCount() == 1 ? history.GetAt(0)->listText : L"(" + std::to_wstring(history.GetCount()) + L" rows)";
    }
    std::string tooltip() {
        os::detail::DesktopClient desktop(machine.root(), 1);
        const Json icons = Json::parse(desktop.state())["icons"];
        // With anything but exactly one icon, the icons array's dump comes back, so a failed
        // comparison shows what the desktop held.
        return icons.size() == 1 ? icons[0]["tooltip"].get<std::string>() : icons.dump();
    }
    // Whether the frame's queue holds the language change for the control centre.
    bool languageChangePosted() {
        // PM_REMOVE takes the message off the queue, so a posted change is seen by one call only.
        os::MSG message{};
        return os::PeekMessageW(&message, frame->GetSafeHwnd(), tray::WM_LANGUAGE_CHANGED, tray::WM_LANGUAGE_CHANGED,
                                os::PM_REMOVE) != 0;
    }
    // The session's log-on as the desktop reports it to the frame.
    void logOn() {
        // Every pending WM_WTSSESSION_CHANGE is dispatched before this returns, so the frame's
        // handling has run when the checks follow.
        ASSERT_TRUE(os::PostMessageW(frame->GetSafeHwnd(), os::WM_WTSSESSION_CHANGE, os::WTS_SESSION_LOGON, 1));
        os::MSG message{};
        while (os::PeekMessageW(&message, frame->GetSafeHwnd(), os::WM_WTSSESSION_CHANGE, os::WM_WTSSESSION_CHANGE,
                                os::PM_REMOVE))
            os::DispatchMessageW(&message);
    }
    // The user-interface language the machine's settings name.
    void chooseLanguage(const std::wstring& code) {
        // The write returns 0 on success, so any other result ends the test.
        ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui", L"LanguageLocale",
                                      os::REG_SZ, registrytest::sz(code)),
                  0);
    }
    std::wstring labelCode(const std::wstring& label) {
        std::wstring code;
        // An empty code means the label is not registered in the current library.
        return app.messageLibrary.codeForLabel(label, code) ? code : L"";
    }

    testsupport::TestMachine machine;
    tray::CTrayApp app;
    testsupport::InstalledAgent agent{machine, AGENT_PROGRAM, "KWZTPNAgent", {}};
    tray::CHiddenFrame* frame = nullptr;
};

// Each step works on what the one before it made: the texts and labels come from the new library,
// the history's rows from templates the new configuration gave, and the icon's texts last.
TEST_F(LanguageChangeTest, TheTextsTheConfigurationTheHistoryAndTheIconFollowTheNewLanguage) {
    EXPECT_TRUE(app.ChangeLanguage(L"DE_DE"));
    EXPECT_EQ(app.messageLibrary.picked(), L"DE_DE");
    // The loaded text is only the part after the product name; the tooltip puts "KWZ TPN" in front
    // of it.
    EXPECT_EQ(tray::loadMessageText(tray::MSG_TOOLTIP_RUNNING), L" - der Schutz ist aktiv");
    EXPECT_EQ(labelCode(L"Deutsch"), L"DE_DE") << "the labels in the new language";
    // The English label is no longer known once the labels come from the German library.
    EXPECT_EQ(labelCode(L"German"), L"");
    EXPECT_EQ(frame->templates().activityItems.at(L"update")->listText, L"Definitionen aktualisiert");
    // The single stored detection from the set-up now reads in German.
    EXPECT_EQ(historyText(), L"Bedrohung erkannt") << "the history read again with the new templates";
    EXPECT_TRUE(languageChangePosted());
    // The icon's text is the last step and already uses the new library.
    EXPECT_EQ(tooltip(), "KWZ TPN - der Schutzdienst läuft nicht");
}

TEST_F(LanguageChangeTest, AMessageLibraryThatCannotBeLoadedIsToldAndTheOldTextsStay) {
    // The German library goes after start-up found it.
    std::filesystem::remove_all(machine.hostPath(PROGRAM_FOLDER + "DE_DE/PanelTexts.dll"));
    traytest::DesktopBoxAnswerer person(machine.root());
    // ChangeLanguage still returns true after the box about the library.
    EXPECT_TRUE(app.ChangeLanguage(L"DE_DE"));
    const Json box = person.box();
    EXPECT_EQ(box["text"], "Failed to load messages dll file. Click OK to exit.");
    EXPECT_EQ(box["icon"], "error");
    EXPECT_EQ(tray::loadMessageText(tray::MSG_TOOLTIP_RUNNING), L" - protection is active");
    EXPECT_EQ(labelCode(L"German"), L"DE_DE") << "the labels stay English";
    EXPECT_EQ(tooltip(), "KWZ TPN - the protection service is not running");
    // The program goes on with the rest of the change.
    EXPECT_EQ(historyText(), L"Bedrohung erkannt");
    EXPECT_TRUE(languageChangePosted());
}

// The user may have worked in another session meanwhile: the history is read again, and the
// language changes only when the settings name another.
TEST_F(LanguageChangeTest, ALogOnReadsTheHistoryAgainAndTakesTheLanguageTheSettingsNowName) {
    // Names the language already in use, and the log is rewritten with a second record before the
    // log-on.
    chooseLanguage(L"EN_US");
    machine.createFile(DATA_FOLDER + "log/UIEvent_Eve.log",
                       os::toUtf16le(L"1,ThreatDetected,threat=Worm,2009-01-15T10:20:30Z\r\n"
                                     L"2,ThreatDetected,threat=Worm,2009-01-15T10:21:30Z\r\n"));
    logOn();
    EXPECT_EQ(app.lists.activityPage.GetCount(), 2) << "the rows written meanwhile";
    EXPECT_FALSE(languageChangePosted()) << "the same language is not changed";
    EXPECT_EQ(tray::loadMessageText(tray::MSG_TOOLTIP_RUNNING), L" - protection is active");

    chooseLanguage(L"DE_DE");
    logOn();
    // The log-on takes over the language that the settings now name.
    EXPECT_EQ(app.uiSettings.LanguageLocale, L"DE_DE");
    EXPECT_TRUE(languageChangePosted());
    EXPECT_EQ(tray::loadMessageText(tray::MSG_TOOLTIP_RUNNING), L" - der Schutz ist aktiv");
    ASSERT_EQ(app.lists.activityPage.GetCount(), 2);
    // The history is read again, so its newest row is in German.
    EXPECT_EQ(app.lists.activityPage.GetAt(0)->listText, L"Bedrohung erkannt");
}

}  // namespace
