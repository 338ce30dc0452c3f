// The activity history read back from the users' event-log files (UTF-16LE lines as the watcher
// writes them) with the sample reportable-event configuration: which rows the history gets, in
// which order, for which user, and where the own numbering goes on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tray/program/InstalledTray.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "os/Text.h"
#include "support/TestMachine.h"

namespace {

// Paths relative to the machine root. LOG_FOLDER holds the users' UIEvent_<user>.log files and
// Eve's tray log UI_Eve.log.
const std::string DATA_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN";
const std::string LOG_FOLDER = DATA_FOLDER + "/log/";

// The frame's part: a row with the action's list text and details, the record's number, user, event
// and parameters.
class RowMaker : public tray::ActivityItemMaker {
public:
    // Copies the values unchanged into a new row, so the tests compare raw values: the action's
    // list text and detail, the record's number, user and event, and its parameters as read (for
    // example "name=value").
    std::unique_ptr<tray::ActivityItem> MakeActivityItem(const vq::ReportableEvents::EventAction& action,
                                                         const std::wstring& id, const std::wstring& user,
                                                         const tray::ActivityParameters& parameters,
                                                         const std::wstring& eventName) override {
        auto item = std::make_unique<tray::ActivityItem>();
        item->sequence = id;
        item->user = user;
        item->eventName = eventName;
        item->listText = action.getEventLogListText();
        item->detail = action.getEventLogDetail();
        item->SetParameters(parameters);
        return item;
    }
};

// One event-log line: its number as text, the event name, and its time in the form minuteOfDay
// makes.
struct Record {
    std::wstring sequence;
    std::wstring eventName;
    std::wstring time;
};

// The time of minute `minute` of 15 January 2009, UTC.
std::wstring minuteOfDay(int minute) {
    // For example, minute 599 gives hour 599/60 = 9 and minute 599%60 = 59, so
    // "2009-01-15T09:59:00Z"; minute 600 gives "10:00:00Z". The 20 characters fit the buffer of
    // 32.
    wchar_t text[32];
    std::swprintf(text, 32, L"2009-01-15T%02d:%02d:00Z", minute / 60, minute % 60);
    return text;
}

// Records numbered first..last, a detection and an update in turn, a minute apart, oldest first.
std::vector<Record> records(int first, int last) {
    std::vector<Record> made;
    // Odd numbers are detections and even ones updates, so 599 is ThreatDetected and 600
    // UpdateCompleted. Times grow with the number, so the newest record is also the
    // highest-numbered one.
    for (int number = first; number <= last; ++number)
        made.push_back({std::to_wstring(number), number % 2 ? L"ThreatDetected" : L"UpdateCompleted",
                        minuteOfDay(number)});
    return made;
}

class ActivityHistoryTest : public ::testing::Test {
protected:
    // The setup is done in the constructor, so failures are EXPECT rather than ASSERT. Eve is set
    // both as the app's user and as the tray log's user, so her own log is UIEvent_Eve.log and the
    // tray's messages go to UI_Eve.log.
    ActivityHistoryTest() {
        machine.createFolder(LOG_FOLDER);
        traytests::installSampleReportableEvents(machine);
        EXPECT_TRUE(app.LoadReportableEvents(L"EN_US"));
        app.userName = L"Eve";
        tray::setTrayLogUserName(L"Eve");
    }
    // Resets the tray log's user name so that Eve does not carry into later tests.
    ~ActivityHistoryTest() override { tray::setTrayLogUserName(L""); }

    // The user's event log as the watcher writes it: UTF-16LE, "\r\n" after each line, no mark.
    void writeLog(const std::string& user, const std::vector<Record>& lines) {
        std::wstring text;
        for (const Record& record : lines)
            text += record.sequence + L"," + record.eventName + L",name=value," + record.time + L"\r\n";
        machine.createFile(LOG_FOLDER + "UIEvent_" + user + ".log", os::toUtf16le(text));
    }

    // Each load refills the history rather than adding to it: loading twice in one test yields 5
    // rows, not 7, and a user with no log yields 0 rows.
    bool load(bool privileged) {
        app.agentServiceControl.canControl = privileged;  // what counts on Windows XP
        return app.LoadUiEventLogs(lists);
    }

    // A pointer to member lets one helper collect any text column, from row 0 on.
    std::vector<std::wstring> rowsOf(std::wstring tray::ActivityItem::*field) {
        std::vector<std::wstring> values;
        for (int i = 0; i < history.GetCount(); ++i) values.push_back(history.GetAt(i)->*field);
        return values;
    }

    // Raw bytes of Eve's tray log; a file that does not exist reads as an empty string.
    std::string trayLog() const {
        std::ifstream file(machine.hostPath(LOG_FOLDER + "UI_Eve.log"), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    testsupport::TestMachine machine;
    tray::CTrayApp app;
    RowMaker maker;
    tray::CActivityArray history;
    tray::CActivityArray pending;
    tray::ActivityLists lists{maker, history, pending};
};

TEST_F(ActivityHistoryTest, SixHundredStoredRecordsGiveTheFiveHundredNewestNewestFirst) {
    writeLog("Eve", records(1, 600));
    ASSERT_TRUE(load(false));
    // Of 600 stored records only 500 are kept: numbers 600 down to 101.
    ASSERT_EQ(history.GetCount(), 500);
    EXPECT_EQ(history.GetMaximum(), 500u);
    const std::vector<std::wstring> sequences = rowsOf(&tray::ActivityItem::sequence);
    for (int row = 0; row < 500; ++row) EXPECT_EQ(sequences[row], std::to_wstring(600 - row)) << row;
    EXPECT_EQ(history.GetAt(1)->listText, L"Threat detected") << "the high level's action of number 599";
    EXPECT_EQ(history.GetAt(0)->parameters, L"name=value");
    // The next own number follows the highest one stored: 600 + 1.
    EXPECT_EQ(pending.NextSequenceText(), L"601");
}

TEST_F(ActivityHistoryTest, APrivilegedUserSeesEveryUsersEventsAnOrdinaryUserOnlyTheirOwn) {
    writeLog("Bob", records(1, 3));
    writeLog("Eve", records(11, 12));
    ASSERT_TRUE(load(false));
    // An ordinary user gets only Eve's two records, 11 and 12; Bob's three are left out.
    EXPECT_EQ(rowsOf(&tray::ActivityItem::user), std::vector<std::wstring>(2, L"Eve"));

    ASSERT_TRUE(load(true));
    // A privileged user gets all five rows: Eve's 12 and 11, then Bob's 3, 2 and 1.
    EXPECT_EQ(rowsOf(&tray::ActivityItem::sequence), (std::vector<std::wstring>{L"12", L"11", L"3", L"2", L"1"}));
    EXPECT_EQ(rowsOf(&tray::ActivityItem::user),
              (std::vector<std::wstring>{L"Eve", L"Eve", L"Bob", L"Bob", L"Bob"}));
    EXPECT_EQ(pending.NextSequenceText(), L"13") << "only the own log moves the counter";
}

TEST_F(ActivityHistoryTest, TheOwnCounterGoesOnAfterTheHighestStoredNumberWhenOtherUsersFillTheHistory) {
    // Bob's log is read first and fills the history; none of Eve's rows fits any more.
    writeLog("Bob", records(1, 500));
    writeLog("Eve", records(40, 42));
    ASSERT_TRUE(load(true));
    ASSERT_EQ(history.GetCount(), 500);
    EXPECT_EQ(rowsOf(&tray::ActivityItem::user), std::vector<std::wstring>(500, L"Bob"));
    // Eve's highest stored number is 42, so her counter goes on at 43 even though none of her rows
    // is shown.
    EXPECT_EQ(pending.NextSequenceText(), L"43") << "a new event would reuse a stored number";
}

TEST_F(ActivityHistoryTest, RecordsOfUnknownEventsOrWithAnUnreadableTimeAreSkippedYetCounted) {
    writeLog("Eve", {{L"7", L"ThreatDetected", minuteOfDay(7)},
                     {L"8", L"NoSuchEvent", minuteOfDay(8)},
                     {L"9", L"UpdateCompleted", L"yesterday"},
                     {L"5", L"UpdateCompleted", minuteOfDay(5)}});
    ASSERT_TRUE(load(false));
    // Record 8 names an event the configuration lacks, and record 9's time cannot be read, so only
    // 7 and 5 become rows, 7 first.
    EXPECT_EQ(rowsOf(&tray::ActivityItem::sequence), (std::vector<std::wstring>{L"7", L"5"}));
    EXPECT_NE(trayLog().find("Activity record 9 of Eve skipped: its time \"yesterday\" cannot be read."),
              std::string::npos)
        << trayLog();
    // The skipped record 9 is still the highest number, so the counter goes on at 10, not 8.
    EXPECT_EQ(pending.NextSequenceText(), L"10");
}

TEST_F(ActivityHistoryTest, WithMinimizedIndicatorsTheLowLevelsActionsAreUsed) {
    writeLog("Eve", records(1, 1));
    // With this setting the action comes from the low level. Record 1 is a detection, so its
    // detail is compared against that level's text.
    app.uiSettings.MinimizeActivityIndicators = 1;
    ASSERT_TRUE(load(false));
    ASSERT_EQ(history.GetCount(), 1);
    EXPECT_EQ(history.GetAt(0)->detail, L"A threat was found.") << "the low level's row names no threat";
}

TEST_F(ActivityHistoryTest, WithoutAnyEventLogTheHistoryStillKeepsAtMostFiveHundredRows) {
    for (const bool privileged : {true, false}) {
        // Each pass uses a new history but shares pending. There is no log file at all, yet the
        // load sets the maximum, so 501 pushes leave 500 rows.
        tray::CActivityArray fresh;
        tray::ActivityLists none{maker, fresh, pending};
        app.agentServiceControl.canControl = privileged;
        ASSERT_TRUE(app.LoadUiEventLogs(none)) << privileged;
        EXPECT_EQ(fresh.GetMaximum(), tray::CActivityArray::PAGE_MAXIMUM) << privileged;
        for (int row = 0; row < 501; ++row) fresh.PushFront(std::make_unique<tray::ActivityItem>());
        EXPECT_EQ(fresh.GetCount(), 500) << privileged;
    }
}

TEST_F(ActivityHistoryTest, AnOwnLogNotYetWrittenReadsEmptyAndANameThatIsNoFileNameFails) {
    writeLog("Eve", records(1, 2));
    ASSERT_TRUE(load(false));
    ASSERT_EQ(history.GetCount(), 2);
    app.userName = L"Mallory";
    // Mallory has no log file, which is not a failure, and her history is empty.
    EXPECT_TRUE(load(false)) << "a log not yet written reads as empty";
    EXPECT_EQ(history.GetCount(), 0);
    app.userName = L"..\\Eve";
    // The backslash path is refused as a log name, and the history stays empty.
    EXPECT_FALSE(load(false)) << "a name that is no plain file name names no log";
    EXPECT_EQ(history.GetCount(), 0);
}

TEST_F(ActivityHistoryTest, TheFramesTemplatesAreTheConfigurationsNotificationsAndActivityRowsByName) {
    tray::NotificationTemplates notifications;
    // The entry placed beforehand under threatFound is replaced by the configuration's, so its
    // title "replaced" gives way to "Threat found".
    notifications[L"threatFound"] = std::make_unique<vq::NotificationMsgStruct>();
    notifications[L"threatFound"]->title = L"replaced";
    ASSERT_TRUE(app.LoadNotificationMessages(notifications));
    // Two entries remain: the configuration's threatFound and oversized.
    ASSERT_EQ(notifications.size(), 2u);
    const vq::NotificationMsgStruct& found = *notifications.at(L"threatFound");
    EXPECT_EQ(found.key, L"local");
    EXPECT_EQ(found.flags, 1);
    EXPECT_EQ(found.title, L"Threat found");
    EXPECT_EQ(found.durationSeconds, 8000u);
    EXPECT_EQ(found.width, 320);
    EXPECT_EQ(found.height, 110);
    EXPECT_EQ(found.expiryTime, ~std::uint64_t{0});
    EXPECT_EQ(notifications.at(L"oversized")->flags, 44) << "the type keeps its low 8 bits";

    tray::ActivityTemplates rows;
    ASSERT_TRUE(app.LoadEventLogItems(rows));
    ASSERT_EQ(rows.size(), 3u);
    const tray::ActivityItem& detection = *rows.at(L"detection");
    // Templates keep their placeholders unexpanded, and each one's number is "0".
    EXPECT_EQ(detection.sequence, L"0");
    EXPECT_EQ(detection.listResource, L"activity_%R.png");
    EXPECT_EQ(detection.listText, L"%T");
    EXPECT_EQ(detection.listTextKey, L"%t");
    EXPECT_EQ(detection.detail, L"%B");
}

// No reportable-event configuration is installed here; both loads still succeed and leave the maps
// empty.
TEST(EventTemplates, WithoutAConfigurationThereAreNoTemplatesAndNothingFails) {
    tray::CTrayApp app;
    tray::NotificationTemplates notifications;
    tray::ActivityTemplates rows;
    EXPECT_TRUE(app.LoadNotificationMessages(notifications));
    EXPECT_TRUE(app.LoadEventLogItems(rows));
    EXPECT_TRUE(notifications.empty());
    EXPECT_TRUE(rows.empty());
}

}  // namespace
