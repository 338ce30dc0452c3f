// The records the hidden frame builds for one reportable event from its templates and the sample
// configuration's action: which template fills the copy, where the action's texts go, which
// values are escaped, and that a missing template gives nothing.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "frame/FrameTemplates.h"
#include "tray/program/InstalledTray.h"
#include "support/TestMachine.h"

namespace {

// A value that would be markup if it went into a markup text as it is.
const std::wstring THREAT = L"<Eicar>";

// Each test starts with the ThreatDetected action and one parameter named "threat" that holds
// THREAT. The templates start empty, so a test fills only the map its method reads.
class FrameTemplatesTest : public ::testing::Test {
protected:
    FrameTemplatesTest() {
        // The sample events are installed on the test machine before LoadReportableEvents reads
        // them for EN_US.
        traytests::installSampleReportableEvents(machine);
        EXPECT_TRUE(app.LoadReportableEvents(L"EN_US"));
        // The high level's action for the full client: icon "alert", notification "threatFound",
        // activity row "detection".
        EXPECT_TRUE(app.GetEventAction(L"ThreatDetected", action));
        vq::ParameterDescriptionStruct threat;
        threat.name = L"threat";
        threat.value = THREAT;
        parameters.push_back(threat);
    }

    // It is declared before app, so it is constructed before app and destroyed after it.
    testsupport::TestMachine machine;
    tray::CTrayApp app;
    vq::ReportableEvents::EventAction action;
    tray::ActivityParameters parameters;
    tray::FrameTemplates templates;
};

TEST_F(FrameTemplatesTest, AnIconSetBorrowsTheTemplatesIconsAndTakesTheActionsTooltipAndBalloon) {
    // The 500 given here reappears as the made set's frameIntervalMs.
    auto alert = std::make_unique<tray::IconSet>(500, 0, false);
    // These handles are made-up numbers and are never drawn. The made set borrows them (ownsIcons
    // is false), so it never destroys them.
    alert->Add(reinterpret_cast<os::HICON>(0x11));
    alert->Add(reinterpret_cast<os::HICON>(0x12));
    templates.iconSets[L"alert"] = std::move(alert);

    const std::unique_ptr<tray::IconSet> set = templates.MakeIconSet(action, parameters);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->icons, templates.iconSets[L"alert"]->icons);
    EXPECT_FALSE(set->ownsIcons());
    EXPECT_EQ(set->frameIntervalMs, 500u);
    // A tooltip is plain text, so it carries "<Eicar>" exactly as given.
    EXPECT_EQ(set->tooltip, std::optional<std::wstring>(THREAT + L" was found")) << "plain text: no escaping";
    EXPECT_EQ(set->restoreDelayMs, 4000u);
    EXPECT_EQ(set->balloonText, std::optional<std::wstring>(THREAT + L" is being removed."));
    EXPECT_EQ(set->balloonTitle, L"Threat found");
    EXPECT_EQ(set->balloonKind, 2u) << "warning";
    EXPECT_EQ(set->balloonTimeoutMs, 10000u);
}

TEST_F(FrameTemplatesTest, ANotificationPutsTheActionsMarkupIntoTheTemplateWithTheValuesEscaped) {
    auto threatFound = std::make_unique<vq::NotificationMsgStruct>();
    // MakeNotification replaces this key with the key it is passed, L"L7".
    threatFound->key = tray::LOCAL_NOTIFICATION_KEY;
    threatFound->flags = 1;
    threatFound->title = L"Alert: %T";
    // Every %B is filled, so both copies of the body get the action's markup with the value
    // escaped, as in &lt;Eicar&gt;.
    threatFound->body = L"<div>%B</div><p>%B</p>";
    threatFound->durationSeconds = 8;
    threatFound->width = 320;
    threatFound->height = 110;
    templates.notifications[L"threatFound"] = std::move(threatFound);

    const std::unique_ptr<vq::NotificationMsgStruct> record = templates.MakeNotification(action, L"L7", parameters);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->key, L"L7");
    EXPECT_EQ(record->title, L"Alert: Threat found");
    const std::wstring body = L"<b>&lt;Eicar&gt;</b> was found on your computer.";
    EXPECT_EQ(record->body, L"<div>" + body + L"</div><p>" + body + L"</p>");
    EXPECT_EQ(record->flags, 1);
    EXPECT_EQ(record->durationSeconds, 8u);
    EXPECT_EQ(record->width, 320);
    EXPECT_EQ(record->height, 110);
    EXPECT_EQ(templates.notifications[L"threatFound"]->title, L"Alert: %T") << "the template stays as it was";
}

TEST_F(FrameTemplatesTest, AnActivityRowTakesItsNumberUserParametersAndTextsAndIsDatedNow) {
    auto detection = std::make_unique<tray::ActivityItem>();
    // The sequence "0" is replaced by the "42" passed to MakeActivityItem.
    detection->sequence = L"0";
    detection->listResource = L"res://%R";
    // After filling, this becomes "Event: Threat detected", and its lower-case form "event: threat
    // detected" is stored as listTextKey.
    detection->listText = L"Event: %T";
    detection->detail = L"<p>%B</p>";
    templates.activityItems[L"detection"] = std::move(detection);

    // The reading before the call and the one after it bound the row's date, which must fall
    // between them.
    const std::time_t before = std::time(nullptr);
    const std::unique_ptr<tray::ActivityItem> item =
        templates.MakeActivityItem(action, L"42", L"Eve", parameters, L"ThreatDetected");
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->sequence, L"42");
    EXPECT_EQ(item->user, L"Eve");
    EXPECT_EQ(item->eventName, L"ThreatDetected");
    // The stored parameters are name=value, with the value unescaped.
    EXPECT_EQ(item->parameters, L"threat=<Eicar>");
    EXPECT_EQ(item->listResource, L"res://threat");
    EXPECT_EQ(item->listText, L"Event: Threat detected");
    EXPECT_EQ(item->listTextKey, L"event: threat detected");
    EXPECT_EQ(item->detail, L"<p><b>&lt;Eicar&gt;</b> was found.</p>");
    ASSERT_FALSE(item->date.isEmpty());
    EXPECT_GE(item->date.time(), before);
    EXPECT_LE(item->date.time(), after);
}

// These names differ from the action's by letter case ("Alert", "threatfound") or entirely
// ("update" against "detection"), so no lookup finds a template.
TEST_F(FrameTemplatesTest, AnActionWhoseTemplatesTheFrameDoesNotHoldGivesNothing) {
    // Templates under other names only: the action's names must match exactly.
    templates.iconSets[L"Alert"] = std::make_unique<tray::IconSet>();
    templates.notifications[L"threatfound"] = std::make_unique<vq::NotificationMsgStruct>();
    templates.activityItems[L"update"] = std::make_unique<tray::ActivityItem>();
    EXPECT_FALSE(templates.MakeIconSet(action, parameters));
    EXPECT_FALSE(templates.MakeNotification(action, L"L1", parameters));
    EXPECT_FALSE(templates.MakeActivityItem(action, L"1", L"Eve", parameters, L"ThreatDetected"));
}

}  // namespace
