// The dispatcher over the real user-interface channel: the agent stand-in delivers each message,
// the reader thread builds it and the dispatcher turns it into the tray's queues, lists, counters,
// tray-log lines and the messages posted to the frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tray/reader/DispatcherFixture.h"
#include "frame/FrameMessages.h"
#include "tray/models/HeldLock.h"
#include "foundation/TrayTexts.h"
#include "support/WaitUntil.h"

namespace traytest {
namespace {

using tray::WM_REFRESH_PAGE;

// Joins the lines, each followed by a newline, so a search for a text ending in "\n" matches only
// where a line ends with that text.
std::string endsOf(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The fields of a detection of node `node` of the file `path`.
nlohmann::json detectionOf(std::uint64_t node, const std::string& path, const std::string& threat = "Trojan.Sample",
                           std::uint32_t severity = 3) {
    // Ten fields in the detection message's order: the node, a zero, the path, a fixed text, the
    // threat name, the type, three empty texts and the severity.
    return {node, 0, path, "0101", threat, "Trojan", "", "", "", severity};
}

// The tray-log lines about what became of detections.
std::vector<std::string> detectionLines(const std::vector<std::string>& lines) {
    // A line is kept when it starts with "Detection "; rfind from position 0 is a prefix test that
    // never scans past the start.
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind("Detection ", 0) == 0) found.push_back(line);
    return found;
}

class AgentDispatcherTest : public DispatcherFixture {};

// The dispatcher lowercases the file and image names and folders and splits each path at its
// backslash, so a path without one gives an empty folder. A missing threat name gives "Unknown"
// for both name and type, with the known flag at 0. Without a description, the stopped-by sentence
// is built from the image name when there is one ("host.exe"), else from the file name
// ("dropper.exe").
TEST_F(AgentDispatcherTest, ADetectionReachesTheQueueAndTheFrame) {
    struct Case {
        const char* name;
        nlohmann::json fields;
        std::wstring fileName, folder, imageName, imageFolder, threatName, threatType;
        std::uint32_t nameKnown;
        std::wstring description;
    } cases[] = {
        {"named, with an image", {7001, 5, "C:\\Temp\\Dropper.EXE", "01", "Trojan.Dropper", "Trojan", "Drops files",
                                  "C:\\Windows\\Explorer.EXE", "extra", 3},
         L"dropper.exe", L"c:\\temp", L"explorer.exe", L"c:\\windows", L"Trojan.Dropper", L"Trojan", 1, L"Drops files"},
        {"unnamed, no backslash, no image", {7002, 0, "Dropper.EXE", "", "", "", "", "", "", 1},
         L"dropper.exe", L"", L"", L"", L"Unknown", L"Unknown", 0, L"dropper.exe was stopped by KWZ TPN."},
        {"unnamed with an image: the description names the image", {7003, 0, "C:\\A\\B.EXE", "", "", "", "",
                                                                    "C:\\X\\Host.EXE", "", 1},
         L"b.exe", L"c:\\a", L"host.exe", L"c:\\x", L"Unknown", L"Unknown", 0, L"host.exe was stopped by KWZ TPN."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's detection is popped below, so every case starts with an empty queue.
        deliver("MalwareDetectedMsgStruct", c.fields);
        // One WM_THREAT_DETECTED with a zero parameter per detection: the threat itself travels
        // through the queue, not the message.
        EXPECT_EQ(frame.take(1), (std::vector<Posted>{{tray::WM_THREAT_DETECTED, 0}}));
        std::unique_ptr<tray::DetectedThreat> threat = app.lists.detectedThreats.PopTail();
        ASSERT_TRUE(threat);
        // The node and the severity (fields 0 and 9) are copied unchanged.
        EXPECT_EQ(threat->nodeId, c.fields[0].get<std::uint64_t>());
        EXPECT_EQ(threat->fileName, c.fileName);
        EXPECT_EQ(threat->folder, c.folder);
        EXPECT_EQ(threat->imageName, c.imageName);
        EXPECT_EQ(threat->imageFolder, c.imageFolder);
        EXPECT_EQ(threat->threatName, c.threatName);
        EXPECT_EQ(threat->threatType, c.threatType);
        EXPECT_EQ(threat->threatNameKnown, c.nameKnown);
        EXPECT_EQ(threat->description, c.description);
        EXPECT_EQ(threat->severity, c.fields[9].get<std::uint32_t>());
        // One message gives exactly one queued detection.
        EXPECT_TRUE(app.lists.detectedThreats.IsEmpty());
    }
}

// The agent names a detection by its node: one of a node that waits already merges into the waiting
// one, which the person then sees with the newer texts in the older turn; the tray log says so.
TEST_F(AgentDispatcherTest, ADetectionOfAWaitingNodeMergesIntoItKeepingItsTurn) {
    // Node 7001 is sent before and after 7002: the second one must replace the first's path,
    // threat and severity (2 becomes 4) yet stay ahead of 7002.
    deliver("MalwareDetectedMsgStruct", detectionOf(7001, "C:\\Temp\\Old.EXE", "Trojan.Old", 2));
    deliver("MalwareDetectedMsgStruct", detectionOf(7002, "C:\\Temp\\Other.EXE"));
    deliver("MalwareDetectedMsgStruct", detectionOf(7001, "C:\\Temp\\New.EXE", "Trojan.New", 4));
    // The merged detection still posts its own message, so there are three posts for two waiting
    // entries.
    EXPECT_EQ(frame.take(3), std::vector<Posted>(3, Posted{tray::WM_THREAT_DETECTED, 0})) << "each detection came";
    // PopTail yields the oldest waiting entry first, so 7001 comes out before 7002.
    std::unique_ptr<tray::DetectedThreat> first = app.lists.detectedThreats.PopTail();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nodeId, 7001u);
    EXPECT_EQ(first->fileName, L"new.exe");
    EXPECT_EQ(first->threatName, L"Trojan.New");
    EXPECT_EQ(first->severity, 4u);
    std::unique_ptr<tray::DetectedThreat> second = app.lists.detectedThreats.PopTail();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->nodeId, 7002u);
    EXPECT_EQ(app.lists.detectedThreats.PopTail(), nullptr) << "the node waited once";
    // The merge line names the newer detection's path, lowercased.
    EXPECT_EQ(detectionLines(log.lines()),
              (std::vector<std::string>{
                  "Detection 7001 merged into the waiting detection of its node (c:\\temp\\new.exe)."}));
}

// Distinct detections wait up to the bound; each one beyond it is left to the agent unanswered, with
// a tray-log line that names it. One of a waiting node still merges at the bound.
TEST_F(AgentDispatcherTest, DistinctDetectionsBeyondTheBoundAreLeftToTheAgentEachWithALogLine) {
    constexpr std::uint64_t FIRST = 8000;
    const std::uint64_t bound = tray::DETECTIONS_WAITING_AT_MOST;
    const auto pathOf = [](std::uint64_t node) { return "C:\\Temp\\Sample" + std::to_string(node) + ".EXE"; };
    std::vector<std::uint64_t> sent;
    // bound + 2 distinct nodes: the first bound of them wait and the last two are refused. With a
    // bound of 3, for example, 8000 to 8002 wait, while 8003 and 8004 are refused.
    for (std::uint64_t node = FIRST; node < FIRST + bound + 2; ++node) sent.push_back(node);
    // A waiting node, and one left to the agent a moment ago.
    sent.push_back(FIRST);
    // This node was refused before, so nothing of it waits, and it is refused again rather than
    // merged.
    sent.push_back(FIRST + bound);
    for (std::uint64_t node : sent) deliver("MalwareDetectedMsgStruct", detectionOf(node, pathOf(node)));
    // Every detection posts, whether it waits, merges or is refused, so the posts alone don't tell
    // them apart.
    EXPECT_EQ(frame.take(sent.size()), std::vector<Posted>(sent.size(), Posted{tray::WM_THREAT_DETECTED, 0}));
    // The waiting entries come out in sending order; the repeat of FIRST merged in place and added
    // no entry.
    for (std::uint64_t node = FIRST; node < FIRST + bound; ++node) {
        std::unique_ptr<tray::DetectedThreat> waiting = app.lists.detectedThreats.PopTail();
        ASSERT_TRUE(waiting) << node;
        EXPECT_EQ(waiting->nodeId, node);
    }
    EXPECT_EQ(app.lists.detectedThreats.PopTail(), nullptr);
    const auto refused = [&](std::uint64_t node) {
        return "Detection " + std::to_string(node) + " not held: " + std::to_string(bound) +
               " detections wait to be shown already; the agent handles it unanswered (c:\\temp\\sample" +
               std::to_string(node) + ".exe).";
    };
    // The log follows delivery order: two refusals, the merge of FIRST, then the second refusal of
    // FIRST + bound.
    EXPECT_EQ(detectionLines(log.lines()),
              (std::vector<std::string>{refused(FIRST + bound), refused(FIRST + bound + 1),
                                        "Detection 8000 merged into the waiting detection of its node "
                                        "(c:\\temp\\sample8000.exe).",
                                        refused(FIRST + bound)}));
}

// Items fill each list without a post; only the end-of-list message posts, once, a refresh for its
// page.
TEST_F(AgentDispatcherTest, TheListsFillTheirModelsAndRefreshTheirPages) {
    // Process ids arrive as 300 then 200; the list sorts them, so the order of arrival doesn't fix
    // their positions.
    deliver("PIDListItemAddedMsgStruct", {300, 1, "Word.EXE", "C:\\Office\\Word.EXE", "01", 1, 0, "", "Contoso", 1, 0});
    deliver("PIDListItemAddedMsgStruct", {200, 2, "Calc.EXE", "C:\\Calc.EXE", "", 0, 1, "D:\\Alt\\Calc2.EXE", "", 0, 1});
    deliver("PIDEndOfListMsgStruct");
    EXPECT_EQ(frame.take(1), (std::vector<Posted>{{WM_REFRESH_PAGE, tray::PAGE_PROCESSES}}));
    ASSERT_EQ(app.lists.processList.GetCount(), 2);
    EXPECT_TRUE(app.lists.processList.IsReceived());
    const tray::ProcessItem* first = app.lists.processList.GetAt(0);
    EXPECT_EQ(first->processId, 200u) << "sorted by process id";
    // The alternate path is lowercased, and its last part becomes the alternate name.
    EXPECT_EQ(first->alternatePath, L"d:\\alt\\calc2.exe");
    EXPECT_EQ(first->alternateName, L"calc2.exe");
    EXPECT_TRUE(first->isProtected);
    EXPECT_EQ(app.lists.processList.GetAt(1)->name, L"word.exe");
    // The company name keeps its case, unlike the process name.
    EXPECT_EQ(app.lists.processList.GetAt(1)->companyName, L"Contoso");

    deliver("TrusteeListItemAddedMsgStruct", {"T1", "2010-01-02T03:04:05Z", "C:\\Tools\\Zip.EXE", "Eve", "key1", 1});
    deliver("TrusteeListItemAddedMsgStruct", {"T2", "not a date", "C:\\Tools\\Arc.EXE", "Eve", "key2"});
    // A second T1 is dropped with a log line, so the T1 found below still carries the first one's
    // date.
    deliver("TrusteeListItemAddedMsgStruct", {"T1", "", "C:\\Other.EXE"});
    // An empty id is dropped and logged as well: of four items only T1 and T2 stay.
    deliver("TrusteeListItemAddedMsgStruct", {"", "", "C:\\Empty.EXE"});
    deliver("TrusteeEndOfListMsgStruct");
    EXPECT_EQ(frame.take(1), (std::vector<Posted>{{WM_REFRESH_PAGE, tray::PAGE_ALLOWED_ITEMS}}));
    ASSERT_EQ(app.lists.allowedList.GetCount(), 2);
    const tray::TrusteeItem* arc = app.lists.allowedList.FindById(L"T2");
    ASSERT_TRUE(arc);
    EXPECT_TRUE(arc->date.isEmpty()) << "an unreadable date is cleared, the item kept";
    // The name is the path's last part lowercased, while receivedPath keeps the path as it was
    // sent.
    EXPECT_EQ(arc->name, L"arc.exe");
    EXPECT_EQ(arc->receivedPath, L"C:\\Tools\\Arc.EXE");
    EXPECT_FALSE(app.lists.allowedList.FindById(L"T1")->date.isEmpty());

    // The ninth field becomes detailsText; the threat name and type fields are empty.
    deliver("RIDListItemAddedMsgStruct", {"R1", "2010-01-02T03:04:05Z", "C:\\Temp\\Bad.EXE", "Eve", "", "", "", "",
                                          "<report/>", 4});
    // An id already listed is skipped, and only the end of the list posts.
    deliver("RIDListItemAddedMsgStruct", {"R1", "", "C:\\Again.EXE"});
    deliver("RIDEndOfListMsgStruct");
    EXPECT_EQ(frame.take(1), (std::vector<Posted>{{WM_REFRESH_PAGE, tray::PAGE_QUARANTINE}}));
    ASSERT_EQ(app.lists.quarantineList.GetCount(), 1) << "an id already on the page is skipped";
    const tray::QuarantineItem* bad = app.lists.quarantineList.GetAt(0);
    // Unlike detections and trustees, the quarantine file name and caption keep the path's case.
    EXPECT_EQ(bad->fileName, L"Bad.EXE");
    // Without a threat name, the item shows "Unknown" with its given flag at 0 and a default
    // threat type.
    EXPECT_EQ(bad->threatName, L"Unknown");
    EXPECT_EQ(bad->threatNameGiven, 0u);
    EXPECT_EQ(bad->threatType, L"Suspicious behavior");
    EXPECT_EQ(bad->caption, L"Bad.EXE was stopped by KWZ TPN.");
    EXPECT_EQ(bad->detailsText, L"<report/>");

    // These log lines end with a space, which endsOf lets the search pin to the line's end.
    const std::string lines = endsOf(log.lines());
    EXPECT_NE(lines.find("Line=698. Discarding a trustee with a duplicate id \n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Line=704. Discarding a trustee with an empty id \n"), std::string::npos) << lines;
}

// Counters post only when they change: the second attack count of 3 and the second process count
// of 12 post no refresh. Of the four AgentStopping codes, 0 logs nothing, and 86 plus 2^32 is not
// read as 86 but gives the unknown-error line.
TEST_F(AgentDispatcherTest, EachMessageTypeGivesItsPostsCountersAndLogLines) {
    struct Case {
        const char* message;
        nlohmann::json fields;
        std::vector<Posted> posted;
    } cases[] = {
        {"RebootRequiredMsgStruct", {}, {{tray::WM_REBOOT_REQUIRED, 0}}},
        {"AgentShutdownDetectedMsgStruct", {}, {{tray::WM_AGENT_SHUTDOWN_DETECTED, 0}}},
        {"RebootStillNeededMsgStruct", {}, {{tray::WM_REBOOT_STILL_NEEDED, 0}}},
        {"NumberOfAttacksChangedMsgStruct", {3}, {{WM_REFRESH_PAGE, tray::PAGE_STATUS}}},
        {"NumberOfAttacksChangedMsgStruct", {3}, {}},
        {"NumberProcessesMsgStruct", {12}, {{WM_REFRESH_PAGE, tray::PAGE_STATUS}}},
        {"NumberProcessesMsgStruct", {12}, {}},
        {"ConfigListVersionMsgStruct", {"0"},
         {{tray::WM_CONFIG_VERSION_CHANGED, 0}, {WM_REFRESH_PAGE, tray::PAGE_SETTINGS},
          {WM_REFRESH_PAGE, tray::PAGE_STATUS}, {tray::WM_TOOLTIP_CHANGED, 0}}},
        {"AgentStartedMsgStruct", {}, {}},
        {"AgentReadyMsgStruct", {}, {}},
        {"AgentStoppingMsgStruct", {0}, {}},
        {"AgentStoppingMsgStruct", {1460}, {}},
        {"AgentStoppingMsgStruct", {86}, {}},
        {"AgentStoppingMsgStruct", {86 + (1ull << 32)}, {}},
        {"BehavioralEventGeneratedMsgStruct", {}, {}},
        {"ImageChangedMsgStruct", {"T7", "unused", "C:\\Tools\\Zip.EXE", "unused", "key7", 1, 0, 1},
         {{tray::WM_TRUSTED_IMAGE_CHANGED, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message) + " " + c.fields.dump());
        deliver(c.message, c.fields);
        // A message that posts nothing is followed by one that does, so its absence shows.
        deliver("RebootRequiredMsgStruct");
        std::vector<Posted> expected = c.posted;
        expected.push_back({tray::WM_REBOOT_REQUIRED, 0});
        // take collects exactly the expected number of posts, so an extra post from a case would
        // push the sentinel out of place and fail the comparison.
        EXPECT_EQ(frame.take(expected.size()), expected);
    }
    EXPECT_EQ(app.attackCount, 3u);
    EXPECT_EQ(app.processCount, 12u);
    // The version "0" is kept as text and still counts as present.
    EXPECT_EQ(app.GetConfigVersion(), L"0");
    EXPECT_TRUE(app.HasConfigVersion());
    // ImageChanged queues a change: fields 0, 2 and 4 give the id, path and key, and the last
    // three numbers give the three flags. The file name is the path's last part with its case
    // kept.
    std::unique_ptr<tray::TrustedChangedInfo> change = app.lists.trustedChanges.PopTail();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->fileName, L"Zip.EXE");
    EXPECT_EQ(change->path, L"C:\\Tools\\Zip.EXE");
    EXPECT_EQ(change->id, L"T7");
    EXPECT_EQ(change->keyText, L"key7");
    EXPECT_TRUE(change->flag1);
    EXPECT_FALSE(change->flag2);
    EXPECT_TRUE(change->flag3);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Configuration version:0",
                               "Agent not stopped, command not processed in a timely manner",
                               "Agent not stopped, shutdown password is invalid",
                               "Agent not stopped, unknown error",
                               "Line=645. Received unknown. Current command = 65535, status = 255. Previous command = "
                               "65535, status = 255.",
                           }));
}

// The frame takes one queued record a message: a record merged into one still queued announces
// nothing, or the frame would take a later record before what the agent sent in between.
TEST_F(AgentDispatcherTest, ANotificationIsQueuedOnceAndANewerOneWithItsKeyUpdatesIt) {
    // n1 comes twice, then n2: the second n1 finds its key already queued and updates that record
    // in place.
    deliver("NotificationMsgStruct", {3, "n1", "First", "<b>body</b>", 10});
    deliver("NotificationMsgStruct", {3, "n1", "Second", "<b>new</b>", 20});
    deliver("NotificationMsgStruct", {3, "n2", "Other", "", 0});
    deliver("RebootRequiredMsgStruct");
    // Two queued posts, not three: the update of n1 announces nothing.
    EXPECT_EQ(frame.take(3), (std::vector<Posted>{{tray::WM_NOTIFICATION_QUEUED, 0},
                                                  {tray::WM_NOTIFICATION_QUEUED, 0},
                                                  {tray::WM_REBOOT_REQUIRED, 0}}));
    tray::NotificationQueue& queue = app.lists.incomingNotifications;
    EXPECT_EQ(queue.GetCount(), 2);
    vq::NotificationMsgStruct* first = queue.FindByKey(L"n1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, L"Second");
    // The record took the newer title and duration, so 10 became 20.
    EXPECT_EQ(first->durationSeconds, 20u);
    // The queue owns what it took.
    while (vq::NotificationMsgStruct* record = queue.PopTail()) delete record;
}

// The configuration message's list is read no further than its count.
TEST_F(AgentDispatcherTest, TheCharacteristicsTakeNoMoreThanTheMessagesCount) {
    const nlohmann::json three = {{"Name A", "a", 1, "A"}, {"Name B", "b", 2, "B"}, {"Name C", "c", 3, "C"}};
    // Fields: behaviour count 17, characteristics count 2, a zero, then the rows; a count of 2
    // reads rows A and B only.
    deliver("ConfigDataMsgStruct", {17, 2, 0, three});
    // Counts of 0 and 10001 are both rejected with a log line each and leave the table from the
    // first message.
    deliver("ConfigDataMsgStruct", {18, 0, 0, three});
    deliver("ConfigDataMsgStruct", {19, 10001, 0, three});
    deliver("RebootRequiredMsgStruct");
    // The sentinel's post shows that the reader has handled all three configuration messages,
    // because messages are handled in order.
    frame.take(1);
    tray::CCharacteristics& table = app.lists.characteristics;
    EXPECT_TRUE(table.IsReceived());
    {
        // The table is read under its shared lock; a status of 0 means the hold was taken.
        tray::SharedHold hold(table.lock());
        ASSERT_EQ(hold.status(), 0u);
        EXPECT_EQ(table.GetCount(), 2);
        EXPECT_EQ(table.GetName(1), L"Name B");
        // Key "C" sits in the third row, beyond the count of 2, so it isn't found and -1 comes
        // back.
        EXPECT_EQ(table.FindByKey(L"C"), -1);
    }
    EXPECT_EQ(app.behaviourCount, 19u) << "the behaviour count follows every message";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Line=361. Characteristics count is invalid ",
                                                     "Line=361. Characteristics count is invalid "}));
}

// The end of the quarantine list ticks the saved selection again and sorts under the list's
// exclusive lock: while the page holds the list, the end waits.
TEST_F(AgentDispatcherTest, TheQuarantineListsEndWaitsForThePagesHoldOfTheList) {
    deliver("RIDListItemAddedMsgStruct", {"R1", "2010-01-01T00:00:00Z", "C:\\Old.EXE"});
    deliver("RIDListItemAddedMsgStruct", {"R2", "2011-01-01T00:00:00Z", "C:\\New.EXE"});
    // The selection names R1 by id; after sorting, the end of the list marks it checked at its new
    // place.
    app.selectedQuarantineItems = {L"R1"};
    // Both are in before the page takes the list.
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.lists.quarantineList.GetCount() == 2; }, [&] {
        return "the quarantine list holds " + std::to_string(app.lists.quarantineList.GetCount()) + " items";
    }));
    {
        // A shared hold, as the page takes, keeps the end of the list from going on, since the end
        // sorts under the exclusive lock.
        HeldLock page(app.lists.quarantineList.lock(), HeldLock::Mode::Shared);
        ASSERT_EQ(page.status(), 0u);
        // The delivery still succeeds here, while the end of the list waits for the lock.
        deliver("RIDEndOfListMsgStruct");
        std::vector<Posted> early;
        // For 300 ms every post is gathered; any post would mean the end went on under the hold,
        // so the wait must time out.
        EXPECT_FALSE(testsupport::waitUntil(
            [&] {
                for (const Posted& p : frame.takeWaiting()) early.push_back(p);
                return !early.empty();
            },
            std::chrono::milliseconds(300)))
            << "the end of the list went on while the page held the list";
    }
    // Leaving the block drops the hold; the end then sorts and posts its one refresh.
    EXPECT_EQ(frame.take(1), (std::vector<Posted>{{WM_REFRESH_PAGE, tray::PAGE_QUARANTINE}}));
    ASSERT_EQ(app.lists.quarantineList.GetCount(), 2);
    // Sorting is by date, newest first: R2 (2011) comes before R1 (2010), and the checked mark
    // follows R1.
    EXPECT_EQ(app.lists.quarantineList.GetAt(0)->id, L"R2") << "newest first";
    EXPECT_EQ(app.lists.quarantineList.GetAt(1)->checked, 1u);
    EXPECT_EQ(app.lists.quarantineList.GetAt(0)->checked, 0u);
}

// The update family touches no dialog slot on the reader: each message goes to the frame with its
// data, which the frame's handler owns.
TEST_F(AgentDispatcherTest, UpdateMessagesReachTheFrameWithTheirData) {
    // While a request is set, an update error gets a dialog text; the dispatcher clears the
    // request after the error's post.
    app.updateInProgress = 1;
    deliver("SoftwareUpdateAvailableStruct", {"7.2", "Release notes", "The update text", "https://example.com/7.2"});
    deliver("SoftwareUpdateErrorStruct", {1201});
    // The dispatcher clears the request after its post: a sentinel message shows it is done.
    deliver("AgentShutdownDetectedMsgStruct");
    // Three posts: the offer, the error and the sentinel; the sentinel is dropped, so only update
    // posts remain.
    std::vector<Posted> posted = frame.take(3);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted.back(), (Posted{tray::WM_AGENT_SHUTDOWN_DETECTED, 0}));
    posted.pop_back();
    // Set again, because the first error cleared it.
    app.updateInProgress = 1;
    // 1201 plus 2^32 is not read as 1201: it gives the could-not-download text and clears the
    // request again.
    deliver("SoftwareUpdateErrorStruct", {1201 + (1ull << 32)});
    // The same 1201 with no request pending gives an empty text.
    deliver("SoftwareUpdateErrorStruct", {1201});
    // Unavailable posts twice: its own message, then a refresh of the settings page.
    deliver("SoftwareUpdateUnavailableStruct", {"Up to date"});
    deliver("SoftwareUpdateDownloadedStruct", {"C:\\Temp\\Setup.EXE"});
    for (const Posted& p : frame.take(5)) posted.push_back(p);
    ASSERT_EQ(posted.size(), 7u);
    const std::vector<os::UINT> order = {tray::WM_UPDATE_AVAILABLE, tray::WM_UPDATE_ERROR, tray::WM_UPDATE_ERROR,
                                         tray::WM_UPDATE_ERROR, tray::WM_UPDATE_UNAVAILABLE, WM_REFRESH_PAGE,
                                         tray::WM_UPDATE_DOWNLOADED};
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(posted[i].message, order[i]) << i;

    // Each update post carries a heap object in lParam for the frame's handler to own; the test
    // takes ownership so each one is freed.
    std::unique_ptr<tray::UpdateOffer> offer(reinterpret_cast<tray::UpdateOffer*>(posted[0].lParam));
    EXPECT_EQ(offer->text1, L"7.2");
    EXPECT_EQ(offer->text2, L"Release notes");
    EXPECT_EQ(offer->text4, L"https://example.com/7.2");
    EXPECT_EQ(offer->updateText, L"The update text");
    std::unique_ptr<tray::UpdateFailure> unreachable(reinterpret_cast<tray::UpdateFailure*>(posted[1].lParam));
    std::unique_ptr<tray::UpdateFailure> failed(reinterpret_cast<tray::UpdateFailure*>(posted[2].lParam));
    std::unique_ptr<tray::UpdateFailure> unasked(reinterpret_cast<tray::UpdateFailure*>(posted[3].lParam));
    EXPECT_EQ(unreachable->text, L"KWZ TPN could not check for updates. Please try again later.");
    EXPECT_EQ(failed->text, L"KWZ TPN could not download the update. Please try again later.");
    EXPECT_EQ(unasked->text, L"") << "an update the user did not ask for fails without a dialog";
    std::unique_ptr<std::wstring> updateText(reinterpret_cast<std::wstring*>(posted[4].lParam));
    EXPECT_EQ(*updateText, L"Up to date");
    // This refresh carries a page number, not a pointer.
    EXPECT_EQ(posted[5].lParam, tray::PAGE_SETTINGS);
    std::unique_ptr<std::wstring> installer(reinterpret_cast<std::wstring*>(posted[6].lParam));
    EXPECT_EQ(*installer, L"C:\\Temp\\Setup.EXE");
    EXPECT_EQ(app.updateInProgress, 0u);
}

TEST_F(AgentDispatcherTest, RemovalsMoveItemsToTheRemovedListAndUnknownStatusesAreLogged) {
    deliver("RIDListItemAddedMsgStruct", {"R1", "", "C:\\Bad.EXE", "Eve", "Worm"});
    deliver("RIDRemoveStartedMsgStruct");
    // The first removal moves R1 from the quarantine list to the removed list. Each removal posts
    // WM_ITEM_REMOVED, then a request for the list whose bit marks the processes page.
    deliver("RIDRemovedMsgStruct", {"R1", "", "C:\\Bad.EXE", "Eve", "Worm", "", "", "C:\\Lead.EXE"});
    // A second removal of R1 still posts both messages but logs that the id was already removed.
    deliver("RIDRemovedMsgStruct", {"R1", "", "C:\\Bad.EXE", "Eve", "Worm"});
    // Adding R1 while it sits in the removed list is discarded with a log line.
    deliver("RIDListItemAddedMsgStruct", {"R1", "", "C:\\Bad.EXE"});
    // Details for R9, which isn't listed, log an error and post nothing.
    deliver("RIDDetailsMsgStruct", {"R9", "<details/>"});
    // A restore of R9 still posts WM_ITEM_RESTORED, and logs that the item wasn't found.
    deliver("RIDRestoredMsgStruct", {"R9", "<restored/>"});
    deliver("PIDEndOfListMsgStruct");
    EXPECT_EQ(frame.take(7), (std::vector<Posted>{{tray::WM_REMOVAL_STARTED, 0},
                                                  {tray::WM_ITEM_REMOVED, 0},
                                                  {tray::WM_REQUEST_SHOWN_LIST, tray::pageBit(tray::PAGE_PROCESSES)},
                                                  {tray::WM_ITEM_REMOVED, 0},
                                                  {tray::WM_REQUEST_SHOWN_LIST, tray::pageBit(tray::PAGE_PROCESSES)},
                                                  {tray::WM_ITEM_RESTORED, 0},
                                                  {WM_REFRESH_PAGE, tray::PAGE_PROCESSES}}));
    EXPECT_EQ(app.lists.quarantineList.GetCount(), 0);
    ASSERT_EQ(app.lists.removedList.GetCount(), 1);
    // The removed item keeps the LISTED status, and its caption keeps the path's case.
    EXPECT_EQ(app.lists.removedList.GetAt(0)->status, tray::QuarantineItem::LISTED);
    EXPECT_EQ(app.lists.removedList.GetAt(0)->caption, L"Bad.EXE was stopped by KWZ TPN.");

    // Neither of these two messages posts; the last two log lines report a request-information
    // command dropped because the tray is unregistered.
    deliver("TrusteeAddedMsgStruct");
    deliver("SoftwareUpdateBlockStruct");
    deliver("RebootRequiredMsgStruct");
    // The sentinel's post shows that both were handled before the log is read.
    frame.take(1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Line=879. This rid was already removed!",
                               "Line=793. Discarding a quarantine list item added which hasn't been removed completely.",
                               "Line=977. Error processing rid details message ",
                               "Line=956. Restoration finished: quarantine item (R9) not found.",
                               "Attempt to send request information command while unregistered - dropped!",
                               "Line=210. CTrusteesArray failed to send RequestInfoCmd to the agent.",
                           }));
    // The dispatcher keeps the last status it handled and the one before it: the block, then the
    // trustee addition.
    EXPECT_EQ(dispatcher.currentStatus(), vq::SoftwareUpdateStatus::Block);
    EXPECT_EQ(dispatcher.previousStatus(), vq::TrusteeStatus::Added);
}

TEST_F(AgentDispatcherTest, TheReaderEndsOnStopWhileItWaitsForTheAgent) {
    deliver("RebootRequiredMsgStruct");
    EXPECT_EQ(frame.take(1).size(), 1u);
    ASSERT_TRUE(reader.IsRunning());
    // Stop returns only with the thread ended, even while the reader waits for the agent's next
    // delivery.
    reader.Stop();
    EXPECT_FALSE(reader.IsRunning());
    // Nothing serves the channel any more: the agent's delivery fails.
    agent.request({{"op", "send"}, {"message", "RebootRequiredMsgStruct"}, {"channel", "1262304000321"}});
    const auto delivered = agent.nextEvent("delivered");
    ASSERT_TRUE(delivered);
    EXPECT_EQ((*delivered)["ok"], false);
    // Nothing reached the dispatcher, so nothing was posted.
    EXPECT_TRUE(frame.takeWaiting().empty());
}

}  // namespace
}  // namespace traytest
