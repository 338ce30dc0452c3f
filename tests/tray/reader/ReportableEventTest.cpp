// A reportable event the agent delivers on the user-interface channel, fanned out by the dispatcher
// as the sample configuration says: an icon animation, a notification and an activity row, each
// built from the frame's templates, queued for the frame and announced to it, within the
// configuration's limits of waiting records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tray/reader/DispatcherFixture.h"
#include "frame/FrameMessages.h"
#include "tray/program/InstalledTray.h"
#include "support/WaitUntil.h"

namespace traytest {
namespace {

using tray::WM_ACTIVITY_QUEUED;
using tray::WM_ICON_SET_QUEUED;
using tray::WM_NOTIFICATION_QUEUED;

class ReportableEventTest : public DispatcherFixture {
protected:
    void SetUp() override {
        DispatcherFixture::SetUp();
        traytests::installSampleReportableEvents(log.machine());
        ASSERT_TRUE(app.LoadReportableEvents(L"EN_US"));
        ASSERT_TRUE(app.LoadAnimatingIcons(templates.iconSets));
        ASSERT_TRUE(app.LoadNotificationMessages(templates.notifications));
        ASSERT_TRUE(app.LoadEventLogItems(templates.activityItems));
    }

    // A detection of `threat`; a sentinel that posts follows, so what an event did not post shows.
    std::vector<Posted> detect(const std::string& threat) {
        using nlohmann::json;
        // Explicit arrays: pairs of texts would otherwise make an object.
        const json parameters = json::array({json::array({"threat", threat}), json::array({"path", "C:\\Temp"})});
        deliver("ReportableEventMsgStruct", {"ThreatDetected", parameters});
        deliver("RebootRequiredMsgStruct");
        std::vector<Posted> posted;
        const bool sentinelCame = testsupport::waitUntil([&] {
            for (const Posted& p : frame.takeWaiting()) posted.push_back(p);
            return !posted.empty() && posted.back().message == tray::WM_REBOOT_REQUIRED;
        });
        // Without the sentinel what the event posted is not known to be complete: the test fails,
        // and the caller's comparison shows everything that came.
        EXPECT_TRUE(sentinelCame) << "the sentinel's message never came";
        if (sentinelCame) posted.pop_back();
        return posted;
    }
};

TEST_F(ReportableEventTest, ADetectionPlaysTheIconShowsANotificationAndAddsAnActivityRow) {
    EXPECT_EQ(detect("<Eicar>"), (std::vector<Posted>{{WM_ICON_SET_QUEUED, 0}, {WM_NOTIFICATION_QUEUED, 0},
                                                      {WM_ACTIVITY_QUEUED, 0}}));
    std::unique_ptr<tray::IconSet> set = app.iconSets.PopTail();
    ASSERT_TRUE(set);
    EXPECT_EQ(set->icons.size(), 4u) << "the alert animation's icons";
    EXPECT_EQ(set->tooltip, std::optional<std::wstring>(L"<Eicar> was found")) << "a tooltip is plain text";
    EXPECT_EQ(set->balloonText, std::optional<std::wstring>(L"<Eicar> is being removed."));
    EXPECT_EQ(set->balloonTitle, L"Threat found");
    EXPECT_EQ(set->restoreDelayMs, 4000u);

    vq::NotificationMsgStruct* notification = app.lists.incomingNotifications.PopTail();
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->key, L"local1") << "the tray's own key";
    EXPECT_EQ(notification->title, L"Threat found");
    delete notification;

    std::unique_ptr<tray::ActivityItem> row = app.lists.activityHandOver.PopBack();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->sequence, L"1");
    EXPECT_EQ(row->user, L"Eve");
    EXPECT_EQ(row->eventName, L"ThreatDetected");
    EXPECT_EQ(row->parameters, L"threat=<Eicar>:path=C::\\Temp") << "a value's colon doubled";
    EXPECT_EQ(row->listText, L"Threat detected");
    // The row is whole: a picture the page can load, its details filled from the event's parameters.
    EXPECT_EQ(row->listResource, L"activity_threat.png");
    EXPECT_EQ(row->detail, L"<b>&lt;Eicar&gt;</b> was found.");
    EXPECT_FALSE(row->date.isEmpty());
}

// The sample allows 4 animations and 3 notifications to wait; activity rows up to 25.
TEST_F(ReportableEventTest, WaitingRecordsAreLimitedByTheConfigurationsMaximaOfEachKind) {
    const std::vector<Posted> all{{WM_ICON_SET_QUEUED, 0}, {WM_NOTIFICATION_QUEUED, 0}, {WM_ACTIVITY_QUEUED, 0}};
    for (int event = 1; event <= 3; ++event) EXPECT_EQ(detect("Worm"), all) << event;
    EXPECT_EQ(detect("Worm"), (std::vector<Posted>{{WM_ICON_SET_QUEUED, 0}, {WM_ACTIVITY_QUEUED, 0}}));
    EXPECT_EQ(detect("Worm"), (std::vector<Posted>{{WM_ACTIVITY_QUEUED, 0}}));
    EXPECT_EQ(app.lists.activityHandOver.GetCount(), 5);
    EXPECT_EQ(app.lists.activityHandOver.NextSequenceText(), L"6") << "each row took the next number";
    // The frame takes one animation: one more may wait.
    app.iconSets.PopTail();
    EXPECT_EQ(detect("Worm"), (std::vector<Posted>{{WM_ICON_SET_QUEUED, 0}, {WM_ACTIVITY_QUEUED, 0}}));
    while (vq::NotificationMsgStruct* record = app.lists.incomingNotifications.PopTail()) delete record;
}

TEST_F(ReportableEventTest, MinimizedIndicatorsTakeTheLowActionAndUnknownEventsDoNothing) {
    app.uiSettings.MinimizeActivityIndicators = 1;
    EXPECT_EQ(detect("Worm"), (std::vector<Posted>{{WM_ICON_SET_QUEUED, 0}, {WM_ACTIVITY_QUEUED, 0}}))
        << "the low action has no notification";
    std::unique_ptr<tray::IconSet> set = app.iconSets.PopTail();
    ASSERT_TRUE(set);
    EXPECT_EQ(set->tooltip, std::optional<std::wstring>(L"A threat was found"));
    app.uiSettings.MinimizeActivityIndicators = 0;

    deliver("ReportableEventMsgStruct", {"NoSuchEvent", nlohmann::json::array()});
    deliver("RebootRequiredMsgStruct");
    EXPECT_EQ(frame.take(1), (std::vector<Posted>{{tray::WM_REBOOT_REQUIRED, 0}}));
    EXPECT_TRUE(app.iconSets.IsEmpty());
    EXPECT_EQ(app.lists.activityHandOver.GetCount(), 1);
}

}  // namespace
}  // namespace traytest
