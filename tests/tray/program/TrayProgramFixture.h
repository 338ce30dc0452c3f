#pragma once
// The tray program KWZTPNUI as it runs in a session: a machine with its daemon and desktop, the
// watcher and the agent stand-in installed as services, the program installed with its libraries.
// What the program does shows in the agent's reports and on the session's desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tray/program/InstalledTray.h"
#include "tray/program/RunningWatcher.h"
#include "machine-core/DesktopClient.h"
#include "support/InstalledAgent.h"
#include "support/TestMachine.h"
#include "support/TimeFactor.h"
#include "support/WaitUntil.h"

namespace traytests {

class TrayProgramFixture : public ::testing::Test {
protected:
    using Json = nlohmann::json;
    inline static const std::string PROGRAM_FOLDER = TRAY_PROGRAM_FOLDER;
    inline static const std::string DATA_FOLDER = TRAY_DATA_FOLDER;

    void SetUp() override {
        installTrayProgram(machine);
        setAgentParameter(L"TrayTimerPeriodMs", L"100");
        startWatcher();
        ASSERT_TRUE(agent.start());
    }

    void startWatcher() { traytests::startWatcherService(machine); }

    std::vector<std::string> trayCommand(const std::vector<std::string>& arguments = {}) {
        return traytests::trayCommand(machine, arguments);
    }

    // The commands the agent got so far, by class name, and the first field of each.
    std::vector<std::pair<std::string, Json>> commands(std::size_t atLeast) {
        std::vector<std::pair<std::string, Json>> found;
        for (const Json& report : agent.waitForReports("command", atLeast)) {
            const Json fields = report["fields"];
            found.emplace_back(report["name"].is_string() ? report["name"].get<std::string>() : "",
                               fields.is_array() && !fields.empty() ? fields[0] : Json());
        }
        return found;
    }
    std::size_t countOf(const std::string& name, const Json& first) {
        std::size_t count = 0;
        for (const auto& command : commands(1))
            if (command.first == name && command.second == first) ++count;
        return count;
    }

    // Waits until whatever the tray sent so far has reached the agent: the tray answers the withdrawal
    // of a kept notification of the agent's that it holds, and that answer follows everything it sent
    // before. A withdrawal that reaches the tray before its frame took the kept record merges into it
    // and goes unanswered (the tray never held it), so a marker left unanswered for a while is sent
    // again under a new key.
    void waitForEverythingSentSoFar() {
        std::vector<Json> keys;
        const auto answered = [&] {
            for (const auto& command : commands(1))
                if (command.first == "UIProcessNotificationXCmdMsgStruct" &&
                    std::find(keys.begin(), keys.end(), command.second) != keys.end())
                    return true;
            return false;
        };
        for (int attempt = 0; attempt < 6; ++attempt) {
            keys.push_back("agent-marker-" + std::to_string(++markersSent_));
            for (const int flags : {0x01, 0x41}) {
                const Json marker = {{"op", "send"},
                                     {"message", "NotificationMsgStruct"},
                                     {"fields", {flags, keys.back(), "Marker", "<p>Marker</p>", 0, 0, 320, 110, 0}}};
                ASSERT_EQ(agent.request(marker).status, 0);
            }
            if (testsupport::waitUntil(answered, testsupport::scaledDeadline(std::chrono::seconds(10)))) return;
        }
        FAIL() << "no marker of " << Json(keys).dump() << " was answered; the agent got "
               << Json(commands(1)).dump();
    }

    // Every tray log of the machine, each after its file's name.
    std::string trayLogs() {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(machine.hostPath(DATA_FOLDER + "/log"))) {
            if (entry.path().filename().string().rfind("UI_", 0) != 0) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            all += entry.path().filename().string() + ":\n" +
                   std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        return all;
    }

    // The session's state; an empty one while the desktop cannot be reached.
    Json desktopState() {
        try {
            if (!client) client = std::make_unique<os::detail::DesktopClient>(machine.root(), 1);
            return Json::parse(client->state());
        } catch (const std::exception&) {
            client.reset();
            return Json::object();
        }
    }
    // From now on the desktop's balloons stay until the test moves the desktop's clock on: a test
    // that looks for a balloon then finds it however busy the machine is, and a balloon that went
    // went for the program's own reason, not because its time ran out on the real clock.
    void holdTheDesktopsClock() {
        Json answer;
        try {
            if (!client) client = std::make_unique<os::detail::DesktopClient>(machine.root(), 1);
            answer = Json::parse(client->act(Json{{"action", "clock.hold"}}.dump()));
        } catch (const std::exception& failure) {
            FAIL() << "the desktop cannot be reached: " << failure.what();
        }
        ASSERT_EQ(answer, (Json{{"ok", true}}));
    }
    Json icons() {
        const Json state = desktopState();
        return state.contains("icons") ? state["icons"] : Json::array();
    }
    bool tooltipIs(const std::string& text) {
        const Json shown = icons();
        return shown.size() == 1 && shown[0]["tooltip"] == text;
    }

    // The agent holds the characteristics, as the real one does: a tray that has no catalogue of
    // them registers again every few timer ticks (here about a second), and each registration
    // empties the quarantine list and closes the alerts of its items.
    inline static const Json CHARACTERISTICS = {
        {"op", "add-list-item"},
        {"list", 4},
        {"message", "ConfigDataMsgStruct"},
        {"fields", {12, 1, 0, {{"Starts at log-on", "The program arranged to start each time a user logs on.", 1, ""}}}}};

    testsupport::TestMachine machine;
    testsupport::InstalledAgent agent{machine, AGENT_PROGRAM, "KWZTPNAgent", {CHARACTERISTICS}};
    std::unique_ptr<os::detail::DesktopClient> client;

private:
    int markersSent_ = 0;
};

}  // namespace traytests
