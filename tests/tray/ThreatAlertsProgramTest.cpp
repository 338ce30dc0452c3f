// The threat alerts of the tray program KWZTPNUI as they run in a session: the machine with its
// daemon and desktop, the watcher and the agent stand-in installed as services, the program
// installed with its libraries. The agent reports detections and removals; what the program
// answers shows in the agent's reports, and its alerts on the session's desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunningWatcher.h"
#include "machine-core/DesktopClient.h"
#include "os/Registry.h"
#include "platform/AgentParameters.h"
#include "platform/ProductIdentity.h"
#include "support/InstalledAgent.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

// The folder lies below the machine folder. SetUp links the tray, the monitor and the resources
// here, and startTrayAndSend starts the tray from here.
const std::string PROGRAM_FOLDER = "drive_c/Program Files/KWZ/KWZ TPN";
// This is the first field of the UIProcessProcessXCmdMsgStruct command that announced() takes as
// the tray's announcement to the agent.
constexpr int ANNOUNCE = 14;

// A removal as the agent reports it, with the removal document of its story.
Json removal(const std::string& rid, const std::string& file) {
    // One C:\TEMP path fills both path fields of the message. The cascade test tells the alerts
    // apart by this file name in their captions.
    const std::string path = "C:\\TEMP\\" + file;
    return {{"message", "RIDRemovedMsgStruct"},
            {"fields", {rid, "2026-12-14T08:12:32Z", path, "", "Trojan.Win32.Dropper", "Trojan", "Downloads programs.",
                        path, "", 3}}};
}

// `node` is the first field of the detection. The remove decision the agent later gets carries it
// as its second field: 7001 gives [9, 7001, 1].
Json detection(int node) {
    return {{"message", "MalwareDetectedMsgStruct"},
            {"fields", {node, 0, "C:\\TEMP\\DROPPER.EXE", "0101", "Trojan.Win32.Dropper", "Trojan", "", "", "", 3}}};
}

class ThreatAlertsProgramTest : public ::testing::Test {
protected:
    // Unlike the shared fixture, this one does not start the agent here. startTrayAndSend starts
    // it, after each test has written its Ui options.
    void SetUp() override {
        const std::filesystem::path folder = std::filesystem::path(machine.root()) / PROGRAM_FOLDER;
        std::filesystem::create_directories(folder);
        // These are symlinks to the built programs and resources. create_symlink throws if the
        // name exists already, but each test object has a new machine folder.
        std::filesystem::create_symlink(TRAY_PROGRAM, folder / "KWZTPNUI.exe");
        std::filesystem::create_symlink(MONITOR_PROGRAM, folder / "KWZTPNMonitor.exe");
        for (const char* library : {"PanelShared.dll", "EN_US"})
            std::filesystem::create_directory_symlink(std::filesystem::path(KWZ_OUTSIDE_RESOURCES) / library,
                                                      folder / library);
        machine.createFolder("drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log");
        // A 100 ms period makes the tray check the agent often. The value is stored as REG_SZ
        // text.
        setValue(vq::agentParametersKeyPath(), L"TrayTimerPeriodMs", std::wstring(L"100"));
        traytests::startWatcherService(machine);
    }

    // A value under HKEY_LOCAL_MACHINE, as the setup or the options page left it.
    static void setValue(const std::wstring& keyPath, const wchar_t* name, const std::wstring& text) {
        os::HKEY opened = nullptr;
        // A failed ASSERT here returns from this helper only. The failure is recorded and the
        // caller goes on.
        ASSERT_EQ(os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, os::KEY_SET_VALUE,
                                      nullptr, &opened, nullptr),
                  0);
        os::UniqueRegistryKey key(opened);
        std::vector<os::BYTE> bytes;
        // REG_SZ data is UTF-16LE with its terminator: text + L'\0' adds the null, and each
        // character is written low byte first. So L"100" becomes 8 bytes.
        for (wchar_t c : text + L'\0') {
            bytes.push_back(static_cast<os::BYTE>(c & 0xFF));
            bytes.push_back(static_cast<os::BYTE>((c >> 8) & 0xFF));
        }
        ASSERT_EQ(os::RegSetValueExW(key.get(), name, 0, os::REG_SZ, bytes.data(), static_cast<os::DWORD>(bytes.size())), 0);
    }
    static void setOption(const wchar_t* name, os::DWORD value) {
        os::HKEY opened = nullptr;
        // The options go under the product key's Ui subkey as REG_DWORD, passed as the 4 raw bytes
        // of `value`.
        const std::wstring path = std::wstring(vq::getProductRegistryPath()) + L"\\Ui";
        ASSERT_EQ(os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, os::KEY_SET_VALUE, nullptr,
                                      &opened, nullptr),
                  0);
        os::UniqueRegistryKey key(opened);
        ASSERT_EQ(os::RegSetValueExW(key.get(), name, 0, os::REG_DWORD, reinterpret_cast<const os::BYTE*>(&value),
                                     sizeof value),
                  0);
    }

    // The tray started and announced as the agent's interface; then the agent sends `messages`.
    void startTrayAndSend(const Json& messages) {
        // The agent is made with no preset replies, and only once each test has written its
        // options.
        agent = std::make_unique<testsupport::InstalledAgent>(machine, AGENT_PROGRAM, "KWZTPNAgent", std::vector<Json>{});
        ASSERT_TRUE(agent->start());
        machine.start({machine.hostPath(PROGRAM_FOLDER + "/KWZTPNUI.exe")});
        // Nothing is sent until the announcement shows among the agent's command reports, polled
        // up to the process time-out.
        ASSERT_TRUE(waitUntil([&] { return announced(); }));
        for (const Json& message : messages) {
            Json request = message;
            // Adding "op" turns each message into a send request. A nonzero status fails the test
            // and prints the request.
            request["op"] = "send";
            ASSERT_EQ(agent->request(request).status, 0) << request.dump();
        }
    }

    // The remove and trust decisions the agent got, each as its fields.
    std::vector<Json> decisions() {
        std::vector<Json> found;
        // Only the UIProcessDetectedNodeXCmdMsgStruct commands count as decisions. The
        // announcement and other commands are skipped.
        for (const Json& report : agent->waitForReports("command", 1))
            if (report["name"] == "UIProcessDetectedNodeXCmdMsgStruct") found.push_back(report["fields"]);
        return found;
    }
    bool announced() {
        for (const Json& report : agent->waitForReports("command", 1))
            if (report["name"] == "UIProcessProcessXCmdMsgStruct" && report["fields"][0] == ANNOUNCE) return true;
        return false;
    }
    // The session's windows whose caption begins with `title`, in the order the desktop lists them.
    std::vector<Json> windowsTitled(const std::string& title) {
        std::vector<Json> found;
        try {
            // The client is made on first use and then kept. Any exception while connecting,
            // reading or parsing drops it, so the next call connects again, and the call returns
            // the windows gathered before the failure.
            if (!desktop) desktop = std::make_unique<os::detail::DesktopClient>(machine.root(), 1);
            const Json state = Json::parse(desktop->state());
            for (const Json& window : state["windows"])
                if (window["visible"] == true && window["title"].get<std::string>().rfind(title, 0) == 0)
                    found.push_back(window);
        } catch (const std::exception&) {
            desktop.reset();
        }
        return found;
    }

    testsupport::TestMachine machine;
    std::unique_ptr<testsupport::InstalledAgent> agent;
    std::unique_ptr<os::detail::DesktopClient> desktop;
};

TEST_F(ThreatAlertsProgramTest, AutoRemoveSendsTheRemoveDecisionWithoutADialog) {
    setOption(L"AutoRemoveMalware", 1);
    setOption(L"ShowSaveYourDocuments", 0);
    setOption(L"AutoSubmissions", 1);
    startTrayAndSend(Json::array({detection(7001)}));
    // On a failure, all the commands the agent got are dumped, to show what came instead.
    ASSERT_TRUE(waitUntil([&] { return !decisions().empty(); })) << Json(agent->waitForReports("command", 1)).dump();
    // The agent must have exactly one decision, [9, 7001, 1], whose second field is the node of
    // the detection sent.
    EXPECT_EQ(decisions(), (std::vector<Json>{Json::array({9, 7001, 1})}));
    // No alert and no save prompt may show. This is checked once, right after the decision
    // arrived.
    EXPECT_TRUE(windowsTitled("Threat detected").empty());
    EXPECT_TRUE(windowsTitled("Save your work").empty());
}

TEST_F(ThreatAlertsProgramTest, ADetectionOpensTheAlertAndNoDecisionGoesUntilThePersonChooses) {
    setOption(L"AutoSubmissions", 0);
    startTrayAndSend(Json::array({detection(7002)}));
    // The wait needs exactly one alert, and a failure prints the desktop's last state.
    ASSERT_TRUE(waitUntil([&] { return windowsTitled("Threat detected").size() == 1; }))
        << (desktop ? desktop->state() : std::string());
    // This is checked once the alert is up: with AutoSubmissions 0 and no one choosing, no
    // decision has gone to the agent.
    EXPECT_TRUE(decisions().empty());
}

TEST_F(ThreatAlertsProgramTest, ThreeRemovalsCascadeTheirAlerts) {
    startTrayAndSend(Json::array({removal("Q-1", "first.exe"), removal("Q-2", "second.exe"), removal("Q-3", "third.exe")}));
    std::vector<Json> alerts;
    // Each poll reassigns `alerts`, so after the wait it holds the last list seen, which a failure
    // dumps.
    ASSERT_TRUE(waitUntil([&] { return (alerts = windowsTitled("Threat removed: ")).size() == 3; }))
        << Json(alerts).dump();
    auto placeOf = [&](const std::string& file) {
        for (const Json& alert : alerts)
            if (alert["title"] == "Threat removed: " + file) return std::make_pair(alert["x"].get<int>(), alert["y"].get<int>());
        return std::make_pair(-1, -1);
    };
    const auto first = placeOf("first.exe");
    // Positions are found by caption, not by list order. Each alert sits 30 px right of and 30 px
    // below the one before it: if first is at (100, 200), second is expected at (130, 230) and
    // third at (160, 260).
    EXPECT_EQ(placeOf("second.exe"), std::make_pair(first.first + 30, first.second + 30));
    EXPECT_EQ(placeOf("third.exe"), std::make_pair(first.first + 60, first.second + 60));
}

}  // namespace
