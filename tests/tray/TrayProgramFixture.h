#pragma once
// The tray program KWZTPNUI as it runs in a session: a machine with its daemon and desktop, the
// watcher and the agent stand-in installed as services, the program installed with its libraries.
// What the program does shows in the agent's reports and on the session's desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunningWatcher.h"
#include "machine-core/DesktopClient.h"
#include "os/Registry.h"
#include "platform/AgentParameters.h"
#include "support/InstalledAgent.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace traytests {

class TrayProgramFixture : public ::testing::Test {
protected:
    using Json = nlohmann::json;
    inline static const std::string PROGRAM_FOLDER = "drive_c/Program Files/KWZ/KWZ TPN";
    inline static const std::string DATA_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN";

    void SetUp() override {
        const std::filesystem::path folder = std::filesystem::path(machine.root()) / PROGRAM_FOLDER;
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(TRAY_PROGRAM, folder / "KWZTPNUI.exe");
        std::filesystem::create_symlink(MONITOR_PROGRAM, folder / "KWZTPNMonitor.exe");
        for (const char* library : {"PanelShared.dll", "EN_US"})
            std::filesystem::create_directory_symlink(std::filesystem::path(KWZ_OUTSIDE_RESOURCES) / library,
                                                      folder / library);
        machine.createFolder(DATA_FOLDER + "/log");
        setTimerPeriod(L"100");
        startWatcher();
        ASSERT_TRUE(agent.start());
    }

    // The test setting: the frame checks the agent, and start-up retries the frame, this often.
    void setTimerPeriod(const std::wstring& milliseconds) {
        os::HKEY opened = nullptr;
        ASSERT_EQ(os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, vq::agentParametersKeyPath().c_str(), 0, nullptr, 0,
                                      os::KEY_SET_VALUE, nullptr, &opened, nullptr),
                  0);
        os::UniqueRegistryKey key(opened);
        const std::wstring data = milliseconds + L'\0';
        std::vector<os::BYTE> bytes;
        for (wchar_t c : data) {
            bytes.push_back(static_cast<os::BYTE>(c & 0xFF));
            bytes.push_back(static_cast<os::BYTE>((c >> 8) & 0xFF));
        }
        ASSERT_EQ(os::RegSetValueExW(key.get(), L"TrayTimerPeriodMs", 0, os::REG_SZ, bytes.data(),
                                     static_cast<os::DWORD>(bytes.size())),
                  0);
    }

    void startWatcher() { traytests::startWatcherService(machine); }

    std::vector<std::string> trayCommand(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> command{machine.hostPath(PROGRAM_FOLDER + "/KWZTPNUI.exe")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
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
    Json icons() {
        const Json state = desktopState();
        return state.contains("icons") ? state["icons"] : Json::array();
    }
    bool tooltipIs(const std::string& text) {
        const Json shown = icons();
        return shown.size() == 1 && shown[0]["tooltip"] == text;
    }

    testsupport::TestMachine machine;
    testsupport::InstalledAgent agent{machine, AGENT_PROGRAM, "KWZTPNAgent", {}};
    std::unique_ptr<os::detail::DesktopClient> client;
};

}  // namespace traytests
