// The language the tray program starts in: the reportable events of the language the machine's
// settings name, and English when they name none. Both languages' events are installed and their
// texts differ, so the balloon of a detection shows which one the program took.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "oslayer/RegistryTestSupport.h"
#include "tray/program/InstalledTray.h"
#include "tray/program/TrayProgramFixture.h"
#include "support/DesktopRecord.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

struct StartLanguage {
    const char* name;
    const wchar_t* setting;  // the machine's LanguageLocale; null: none is set
    Json balloon;            // the balloon of a detection of "Worm.Win32", as the desktop shows it
};

void PrintTo(const StartLanguage& language, std::ostream* out) { *out << language.name; }

class StartLanguageTest : public traytests::TrayProgramFixture, public ::testing::WithParamInterface<StartLanguage> {
protected:
    void SetUp() override {
        TrayProgramFixture::SetUp();
        // Both languages' message libraries and reportable events, as a setup with both installs them.
        std::filesystem::copy(std::filesystem::path(KWZ_OUTSIDE_RESOURCES) / "DE_DE",
                              std::filesystem::path(machine.root()) / PROGRAM_FOLDER / "DE_DE",
                              std::filesystem::copy_options::recursive);
        traytests::installSampleReportableEvents(machine, "EN_US");
        traytests::installSampleReportableEvents(machine, "DE_DE");
    }

    static void chooseLanguage(const std::wstring& code) {
        os::UniqueRegistryKey key;
        ASSERT_EQ(registrytest::create(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui", key, os::KEY_SET_VALUE), 0);
        ASSERT_EQ(registrytest::set(key.get(), L"LanguageLocale", os::REG_SZ, registrytest::sz(code)), 0);
    }
};

TEST_P(StartLanguageTest, TheDetectionsBalloonSpeaksTheLanguageTheProgramStartedIn) {
    if (GetParam().setting != nullptr) chooseLanguage(GetParam().setting);
    machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; },
                          [&] { return Json(commands(1)).dump(); }));

    const Json parameters = Json::array({Json::array({"threat", "Worm.Win32"})});
    ASSERT_EQ(agent.request({{"op", "send"}, {"message", "ReportableEventMsgStruct"},
                             {"fields", Json::array({"ThreatDetected", parameters})}})
                  .status,
              0);
    // The detection's balloon (its text names the threat in either language), from the desktop's
    // record: it goes after ten seconds of the program's own clock, which a busy machine may let pass
    // before a look at the desktop's state.
    std::vector<testsupport::BalloonShown> shown;
    std::vector<testsupport::BalloonShown>::const_iterator detection;
    ASSERT_TRUE(waitUntil([&] {
        shown = testsupport::balloonsShown(machine.root());
        detection = std::find_if(shown.cbegin(), shown.cend(), [](const testsupport::BalloonShown& balloon) {
            return balloon.text.find("Worm.Win32") != std::string::npos;
        });
        return detection != shown.cend();
    }, [&] { return testsupport::describe(shown).dump(); }));
    EXPECT_EQ(detection->title, GetParam().balloon["title"]);
    EXPECT_EQ(detection->text, GetParam().balloon["text"]);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, StartLanguageTest,
    ::testing::Values(StartLanguage{"German", L"DE_DE", Json{{"title", "Bedrohung gefunden"}, {"text", "Worm.Win32 wird entfernt."}}},
                      StartLanguage{"NoneSet", nullptr, Json{{"title", "Threat found"}, {"text", "Worm.Win32 is being removed."}}}),
    [](const ::testing::TestParamInfo<StartLanguage>& info) { return std::string(info.param.name); });

}  // namespace
