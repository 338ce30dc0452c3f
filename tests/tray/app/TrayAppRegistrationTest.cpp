// Registration with the agent and the commands sent to it, checked by what the agent stand-in
// reports; the stand-in's answers come back over the real channel to the reader and dispatcher.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tray/reader/DispatcherFixture.h"
#include "tray/program/RunningWatcher.h"
#include "oslayer/RegistryTestSupport.h"
#include "frame/FrameMessages.h"
#include "UI/UiSettings.h"
#include "os/System.h"
#include "platform/PlatformInfo.h"
#include "support/WaitUntil.h"
#include "utility/StringConversion.h"

namespace traytest {
namespace {

class TrayAppRegistrationTest : public DispatcherFixture {
protected:
    void SetUp() override {
        DispatcherFixture::SetUp();
        ASSERT_TRUE(app.commandChannel.initialize());
    }

    // The next command the agent received: its class and fields.
    std::pair<std::string, nlohmann::json> nextCommand() {
        // When no command arrives, this returns "no command" with null fields. The caller's EXPECT
        // then reports a mismatch instead of dereferencing an empty result.
        const auto command = agent.nextEvent("command");
        if (!command) return {"no command", nullptr};
        return {(*command)["name"].get<std::string>(), (*command)["fields"]};
    }
};

TEST_F(TrayAppRegistrationTest, StartRegistersAnnouncesTheTrayAndAsksForTheLists) {
    agent.request({{"op", "add-list-item"}, {"list", 0}, {"message", "RIDListItemAddedMsgStruct"},
                   {"fields", {"R1", "", "C:\\Temp\\Bad.EXE"}}});
    // Starts from state 1; a successful registration moves it to 2.
    app.agentState = 1;
    app.RequestAgentInfo();

    // Commands must arrive in this order: the status, the process announcement, then three
    // information requests.
    const auto status = nextCommand();
    EXPECT_EQ(status.first, "UIStatusXCmdMsgStruct");
    // The fields are 1 and 2, the user Eve, this process's id, a fixed text, and the user's
    // default locale name.
    EXPECT_EQ(status.second, (nlohmann::json{1, 2, "Eve", os::GetCurrentProcessId(), "1262304000321",
                                             vq::wideToUtf8(vq::getUserDefaultLocaleName().c_str())}));

    const auto announce = nextCommand();
    EXPECT_EQ(announce.first, "UIProcessProcessXCmdMsgStruct");
    ASSERT_TRUE(announce.second.is_array());
    EXPECT_EQ(announce.second[0], 14) << "action";
    EXPECT_EQ(announce.second[1], os::GetCurrentProcessId());
    EXPECT_EQ(announce.second[5], 13);
    std::vector<int> kinds;
    for (int i = 0; i < 3; ++i) {
        const auto request = nextCommand();
        EXPECT_EQ(request.first, "UIRequestInfoXCmdMsgStruct");
        if (request.second.is_array()) kinds.push_back(request.second[0].get<int>());
    }
    // The three requests ask for kinds 4, 0 and 3, in that order.
    EXPECT_EQ(kinds, (std::vector<int>{4, 0, 3}));

    EXPECT_EQ(app.agentState, 2);
    // The agent's reply gives the channel a non-zero client id and access level 2.
    EXPECT_NE(app.commandChannel.getClientId(), 0);
    EXPECT_EQ(app.commandChannel.getAccessLevel(), 2);
    // The agent's answers fill the lists through the reader.
    EXPECT_TRUE(testsupport::waitUntil([&] { return app.lists.quarantineList.FindById(L"R1") != nullptr; },
                                       [] { return std::string("no quarantined item R1 came"); }));
    // Takes up to two posted frame messages; the ASSERT guards the indexing below.
    const std::vector<Posted> posted = frame.take(2);
    ASSERT_GE(posted.size(), 2u);
    // With no watcher running, the first message asks to retry the watcher registration. The
    // second asks for the shown list, with both page bits combined.
    EXPECT_EQ(posted[0], (Posted{tray::WM_RETRY_WATCHER_REGISTRATION, 0})) << "no watcher runs";
    EXPECT_EQ(posted[1], (Posted{tray::WM_REQUEST_SHOWN_LIST,
                                 tray::pageBit(tray::PAGE_ALLOWED_ITEMS) | tray::pageBit(tray::PAGE_PROCESSES)}));
}

TEST_F(TrayAppRegistrationTest, GoodbyeWithdrawsTheTrayAndFallsBackToUnregistered) {
    // In state 0, SendUIAppStatus sends nothing and returns 0.
    EXPECT_EQ(app.SendUIAppStatus(0), 0) << "state 0 sends nothing";
    app.agentState = 2;
    app.commandChannel.setClientId(9);
    // With state 2 and client 9, the withdraw command goes out before the goodbye status.
    // Afterwards the state falls back to 1.
    app.RemoveSdkUi();
    EXPECT_EQ(app.SendUIAppStatus(0), 2);
    EXPECT_EQ(app.agentState, 1);
    const auto withdraw = nextCommand();
    EXPECT_EQ(withdraw.first, "UIProcessProcessXCmdMsgStruct");
    ASSERT_TRUE(withdraw.second.is_array());
    EXPECT_EQ(withdraw.second[0], 15);
    EXPECT_EQ(withdraw.second[4], "");
    const auto goodbye = nextCommand();
    EXPECT_EQ(goodbye.first, "UIStatusXCmdMsgStruct");
    ASSERT_TRUE(goodbye.second.is_array());
    EXPECT_EQ(goodbye.second[0], 0);
    EXPECT_EQ(goodbye.second[1], 0) << "no access asked for at exit";
}

TEST_F(TrayAppRegistrationTest, WrappersRefuseWithoutAClientIdOrPrimaryAccess) {
    struct Wrapper {
        const char* words;
        bool primary;
        std::function<bool()> send;
    };
    // Each wrapper has the words its log line uses and whether it needs primary access.
    const std::vector<Wrapper> wrappers = {
        {"request information", false, [&] { return app.SendRequestInfoCmd(tray::RequestKind::Processes); }},
        {"shutdown", true, [&] { return app.SendShutdownCmd(L"secret", false); }},
        {"process detected node", true, [&] { return app.SendProcessDetectedNodeCmd(7, 9, 0); }},
        {"process notification", true, [&] { return app.SendProcessNotificationCmd(L"n1", 1); }},
        {"process RID", false, [&] { return app.SendProcessRidCmd(L"R1", 2, 0); }},
        {"process trustee", false, [&] { return app.SendProcessTrusteeCmd(L"a", L"b", L"c", 1, 0, 0, 0, 0, 0); }},
        {"process PID", false, [&] { return app.SendProcessPid(1, 0, 3, L"p", 0, 0); }},
        {"autoremove status", true, [&] { return app.SendAutoremoveStatusCmd(1, 1, 1); }},
        {"check for update", true, [&] { return app.SendCheckForUpdateCmd(); }},
        {"reboot later", true, [&] { return app.SendRebootLaterCmd(); }},
        {"reboot", true, [&] { return app.SendRebootCmd(); }},
        {"submit customer folder", true, [&] { return app.SendSubmitCustomerFolderCmd(L"f", L"", L""); }},
        {"download update", true, [&] { return app.SendDownloadUpdateCmd(); }},
        {"cancel update", true, [&] { return app.SendCancelUpdateCmd(); }},
    };
    std::vector<std::string> expected;
    // Without a client id, every wrapper is refused and logs an "unregistered" line.
    for (const Wrapper& w : wrappers) {
        EXPECT_FALSE(w.send()) << w.words;
        expected.push_back(std::string("Attempt to send ") + w.words + " command while unregistered - dropped!");
    }
    // Access level 1 is not primary access. The non-primary wrappers now send, and the primary
    // ones are refused with their own line.
    app.commandChannel.setClientId(5);
    app.commandChannel.setAccessLevel(1);
    std::vector<std::string> sent;
    for (const Wrapper& w : wrappers) {
        EXPECT_EQ(w.send(), !w.primary) << w.words;
        if (w.primary)
            expected.push_back(std::string("Attempt to send ") + w.words + " command without primary access - dropped!");
        else
            sent.push_back(nextCommand().first);
    }
    // Only the four non-primary commands reach the agent, in order. The process PID one travels as
    // UIProcessProcessXCmdMsgStruct.
    EXPECT_EQ(sent, (std::vector<std::string>{"UIRequestInfoXCmdMsgStruct", "UIProcessRidXCmdMsgStruct",
                                              "UIProcessTrusteeXCmdMsgStruct", "UIProcessProcessXCmdMsgStruct"}));
    // The log holds 14 "unregistered" lines followed by 9 "without primary access" lines.
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(TrayAppRegistrationTest, TheConfigurationVersionIsKeptAndLoggedWhenItChanges) {
    // Only changes to the version are logged: the empty value and the repeated 3.1 add no line.
    app.SetConfigVersion(L"");
    EXPECT_EQ(app.GetConfigVersion(), L"");
    EXPECT_FALSE(app.HasConfigVersion());
    app.SetConfigVersion(L"3.1");
    app.SetConfigVersion(L"3.1");
    EXPECT_FALSE(app.HasConfigVersion());
    app.SetConfigVersion(L"0");
    EXPECT_TRUE(app.HasConfigVersion());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Configuration version:3.1", "Configuration version:0"}));
}

TEST_F(TrayAppRegistrationTest, WithoutTheWatcherSettingsAndEventLinesAreRefusedWithTheirTexts) {
    std::wstring out;
    vq::UiSettings settings;
    // No watcher service runs in this machine. Saving and setting a string fail with the same
    // text, appending an event fails with no text, and registration fails with its own text.
    EXPECT_FALSE(app.SaveSettings(settings, out));
    EXPECT_EQ(out, L"The helper service KWZTPNWatcher is not running, so the settings cannot be saved.");
    out.clear();
    EXPECT_FALSE(app.SetUiStringValue(out, L"LanguageLocale", L"DE_DE"));
    EXPECT_EQ(out, L"The helper service KWZTPNWatcher is not running, so the settings cannot be saved.");
    out.clear();
    EXPECT_FALSE(app.AppendUiEvent(out, 0, 500, L"1,a,b,c"));
    EXPECT_EQ(out, L"");
    EXPECT_FALSE(app.RegisterUiThroughWatcher(out));
    EXPECT_EQ(out, L"The helper service is not running, so the user interface cannot be registered.");
}

// The settings go to the watcher as the tray has them and come back so at the next read: the
// language travels as its characters alone and is read back whole.
TEST_F(TrayAppRegistrationTest, SettingsSavedThroughTheWatcherAreReadBack) {
    // The watcher service is started in the log's machine, so the save goes through it.
    traytests::startWatcherService(log.machine());
    vq::UiSettings saved;
    saved.AutoSubmissions = 0;
    saved.LanguageLocale = L"DE_DE";
    std::wstring out;
    ASSERT_TRUE(app.SaveSettings(saved, out)) << vq::wideToUtf8(out);
    // Reads the stored language straight from the machine's registry to see what the watcher
    // wrote.
    const auto [status, stored] =
        registrytest::read(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui", L"LanguageLocale");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(stored, (registrytest::Value{os::REG_SZ, registrytest::sz(L"DE_DE", false)}));

    vq::UiSettings read;
    // A fresh settings object loads the machine options and gets both saved values back.
    EXPECT_TRUE(read.loadMachineOptions());
    EXPECT_EQ(read.LanguageLocale, L"DE_DE");
    EXPECT_EQ(read.AutoSubmissions, 0u);
}

}  // namespace
}  // namespace traytest
