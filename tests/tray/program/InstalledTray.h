#pragma once
// The tray program KWZTPNUI laid out in a test machine as the product's setup lays it out: the
// program and its process scanner in the product's folder with the resource libraries beside them,
// the data folder's log folder for the tray log and its configuration, and the machine settings
// tests give it under the agent service's Parameters key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine-core/DesktopClient.h"
#include "oslayer/RegistryTestSupport.h"
#include "os/Registry.h"
#include "platform/AgentParameters.h"
#include "platform/ProductIdentity.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace traytests {

inline const std::string TRAY_PROGRAM_FOLDER = "drive_c/Program Files/KWZ/KWZ TPN";
inline const std::string TRAY_DATA_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN";
inline const std::string TRAY_LOG_FOLDER = TRAY_DATA_FOLDER + "/log";

// A text value under the agent service's Parameters key, such as the test setting TrayTimerPeriodMs
// (the frame checks the agent, and start-up retries the frame, this often).
inline void setAgentParameter(const wchar_t* name, const std::wstring& text) {
    os::UniqueRegistryKey key;
    ASSERT_EQ(registrytest::create(os::HKEY_LOCAL_MACHINE, vq::agentParametersKeyPath(), key, os::KEY_SET_VALUE), 0);
    ASSERT_EQ(registrytest::set(key.get(), name, os::REG_SZ, registrytest::sz(text)), 0);
}

// A machine-wide option under the product's Ui key, as the Control Center's options page leaves it
// (AutoRemoveMalware, ShowSaveYourDocuments, AutoSubmissions ...); the tray reads them at its start.
inline void setUiOption(const wchar_t* name, os::DWORD value) {
    const std::string data(reinterpret_cast<const char*>(&value), sizeof value);
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, std::wstring(vq::getProductRegistryPath()) + L"\\Ui", name,
                                  os::REG_DWORD, data),
              0);
}

inline void installTrayProgram(const testsupport::TestMachine& machine) {
    const std::filesystem::path folder = std::filesystem::path(machine.root()) / TRAY_PROGRAM_FOLDER;
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(TRAY_PROGRAM, folder / "KWZTPNUI.exe");
    std::filesystem::create_symlink(MONITOR_PROGRAM, folder / "KWZTPNMonitor.exe");
    // Copies, not links: an ordinary user's tray reads them, and the source tree may lie in a folder
    // only its owner may enter.
    for (const char* library : {"PanelShared.dll", "EN_US"})
        std::filesystem::copy(std::filesystem::path(KWZ_OUTSIDE_RESOURCES) / library, folder / library,
                              std::filesystem::copy_options::recursive);
    machine.createFolder(TRAY_LOG_FOLDER);
}

// The sample configuration's reportable events in `language` (English unless told), installed
// where the setup puts them; `machine` is a TestMachine or a TemporaryMachine.
template <class Machine>
void installSampleReportableEvents(const Machine& machine, const std::string& language = "EN_US") {
    const std::string file = language + "/ReportableEvents.xml";
    std::ifstream sample(std::string(KWZ_SAMPLE_CONFIG) + "/" + file, std::ios::binary);
    machine.createFile(TRAY_DATA_FOLDER + "/config/" + file, std::string(std::istreambuf_iterator<char>(sample), {}));
}

// The command that starts the installed program, with `arguments`.
inline std::vector<std::string> trayCommand(const testsupport::TestMachine& machine,
                                            const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> command{machine.hostPath(TRAY_PROGRAM_FOLDER + "/KWZTPNUI.exe")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// The command of the icon menu's Exit item.
constexpr os::UINT TRAY_EXIT_COMMAND = 32772;

// The person right-clicks the session's one tray icon and chooses `item` from its menu; the menu's
// item texts, empty when there was no one icon, no menu came or the choice was refused.
inline std::vector<std::string> chooseFromIconMenu(os::detail::DesktopClient& client, os::UINT item) {
    using Json = nlohmann::json;
    const Json icons = Json::parse(client.state())["icons"];
    if (icons.size() != 1) return {};
    if (Json::parse(client.act(Json{{"action", "icon.rightclick"}, {"icon", icons[0]["id"]}}.dump())) != Json{{"ok", true}})
        return {};
    Json menus;
    if (!testsupport::waitUntil([&] { return !(menus = Json::parse(client.state())["menus"]).empty(); })) return {};
    std::vector<std::string> texts;
    for (const Json& entry : menus[0]["items"]) texts.push_back(entry.value("text", ""));
    if (Json::parse(client.act(Json{{"action", "menu.choose"}, {"menu", menus[0]["id"]}, {"item", item}}.dump())) !=
        Json{{"ok", true}})
        return {};
    return texts;
}

}  // namespace traytests
