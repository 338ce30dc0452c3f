// The icon animations loaded from the sample resource library (icons 301-308 and 311-314) and the
// sample configuration's animations "scanning" (301, 8, reversed) and "alert" (311, 4, forward only).
#include <gtest/gtest.h>

#include <string>

#include "tray/program/InstalledTray.h"
#include "tray/foundation/SampleTexts.h"
#include "app/TrayApp.h"
#include "os/WindowResources.h"
#include "os/Windows.h"
#include "support/TestMachine.h"

namespace {

// Fixture that loads the sample resource library into the app's shared resources and, on request,
// the sample configuration's reportable events into the test machine.
class IconSequenceTest : public ::testing::Test {
protected:
    IconSequenceTest() {
        app.sharedResources.reset(os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str()));
    }

    // A failed ASSERT here returns only from this helper, so callers' later expectations still run
    // against an unloaded configuration.
    void loadSampleConfiguration() {
        traytests::installSampleReportableEvents(machine);
        ASSERT_TRUE(app.LoadReportableEvents(L"EN_US"));
    }

    testsupport::TestMachine machine;
    tray::CTrayApp app;
};

TEST_F(IconSequenceTest, ASequenceHoldsItsIconsInOrderAndReversedRunsForthAndBack) {
    // The arguments after the size become the set's frame interval and restore delay, as the
    // checks on 500 and 7 show.
    const std::unique_ptr<tray::IconSet> forward = app.LoadIconSequence(311, 4, 16, 500, 7, false);
    ASSERT_TRUE(forward);
    EXPECT_TRUE(forward->ownsIcons());
    EXPECT_EQ(forward->frameIntervalMs, 500u);
    EXPECT_EQ(forward->restoreDelayMs, 7u);
    ASSERT_EQ(forward->icons.size(), 4u);
    for (os::HICON icon : forward->icons) EXPECT_NE(icon, nullptr);

    // Reversed, four icons run forth and back into eight: index i matches 7 - i, so 0 pairs with 7
    // and 3 with 4.
    const std::unique_ptr<tray::IconSet> both = app.LoadIconSequence(311, 4, 16, 500, 0, true);
    ASSERT_TRUE(both);
    ASSERT_EQ(both->icons.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(both->icons[i], both->icons[7 - i]) << i;
    EXPECT_NE(both->icons[0], both->icons[1]);
}

TEST_F(IconSequenceTest, ASequenceWithAMissingIconOrOutsideTheResourceNumbersGivesNothing) {
    struct Case {
        std::int32_t base;
        std::int32_t count;
    };
    // 301+9 reaches 309, past the last sample icon 308; 309 alone is absent; -1 and a count of -1
    // are out of range; 65535+2 runs past 65535.
    const Case cases[] = {{301, 9}, {309, 1}, {-1, 1}, {311, -1}, {65535, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.base) + "+" + std::to_string(c.count));
        EXPECT_FALSE(app.LoadIconSequence(c.base, c.count, 16, 100, 0, false));
    }
    // With the library released, even a sequence that loaded above yields nothing.
    app.sharedResources.reset();
    EXPECT_FALSE(app.LoadIconSequence(311, 4, 16, 100, 0, false)) << "no library loaded";
}

TEST_F(IconSequenceTest, TheConfigurationsAnimationsBecomeTemplatesByName) {
    loadSampleConfiguration();
    tray::IconSetTemplates templates;
    // A template already under an animation's name is replaced, not kept.
    templates[L"alert"] = std::make_unique<tray::IconSet>();
    ASSERT_TRUE(app.LoadAnimatingIcons(templates));
    ASSERT_EQ(templates.size(), 2u);
    // "scanning" is 8 reversed icons, so 8 run forth and back give 16.
    EXPECT_EQ(templates[L"scanning"]->icons.size(), 16u);
    EXPECT_EQ(templates[L"scanning"]->frameIntervalMs, 150u);
    EXPECT_EQ(templates[L"alert"]->icons.size(), 4u) << "replaced; \"Yes\" is no reverse";
    EXPECT_EQ(templates[L"alert"]->frameIntervalMs, 500u);
    EXPECT_TRUE(templates[L"alert"]->ownsIcons());
}

TEST_F(IconSequenceTest, AnAnimationWhoseIconsAreMissingIsLeftOutAndTheLoadFails) {
    loadSampleConfiguration();
    // The configuration names its animations, but no library holds their icons, so every animation
    // is left out.
    app.sharedResources.reset();
    tray::IconSetTemplates templates;
    EXPECT_FALSE(app.LoadAnimatingIcons(templates));
    EXPECT_TRUE(templates.empty());
}

}  // namespace
