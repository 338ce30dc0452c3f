// The list dump the tray writes to its log at exit when the machine's test setting asks for it: the
// soak test reads the tray's lists from it.
#include "app/TrayListDump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tray/program/InstalledTray.h"
#include "tray/models/RecordingAgent.h"
#include "tray/models/TrayLogLines.h"

namespace {

// Binds the tray's lists to a recording agent. Dumped lines are read from the tray log that
// TrayLogLines collects.
class TrayListDumpTest : public ::testing::Test {
protected:
    // The dump's lines of the tray log, without their time stamps.
    std::vector<std::string> dumpLines() const {
        std::vector<std::string> found;
        for (const std::string& line : log.lines())
            if (line.rfind("List dump: ", 0) == 0) found.push_back(line);
        return found;
    }

    traytest::TrayLogLines log;
    traytest::RecordingAgent agent;
    tray::TrayLists lists{agent};
};

TEST_F(TrayListDumpTest, OnlyTheSettingOneAsksForTheDump) {
    // With no setting at all, no dump is asked for.
    EXPECT_FALSE(tray::listDumpAtExitAsked()) << "no setting";
    // Only the exact text "1" asks for the dump. The values "0", empty, "yes" and "11" are all
    // refused.
    for (const auto& [text, asked] : {std::pair{L"1", true}, {L"0", false}, {L"", false}, {L"yes", false}, {L"11", false}}) {
        traytests::setAgentParameter(L"TrayListDumpAtExit", text);
        EXPECT_EQ(tray::listDumpAtExitAsked(), asked) << std::wstring(text).size();
    }
}

TEST_F(TrayListDumpTest, EachListWritesItsItemsAndItsCount) {
    lists.quarantineList.Add(std::make_unique<tray::QuarantineItem>(L"Q-1"));
    lists.quarantineList.Add(std::make_unique<tray::QuarantineItem>(L"Q-2"));
    lists.removedList.Add(std::make_unique<tray::QuarantineItem>(L"R-1"));
    auto trustee = std::make_unique<tray::TrusteeItem>();
    trustee->id = L"T-7";
    lists.allowedList.Add(std::move(trustee));
    auto process = std::make_unique<tray::ProcessItem>();
    process->processId = 4000;
    process->name = L"tool.exe";
    lists.processList.Add(std::move(process));
    auto note = std::make_unique<vq::NotificationMsgStruct>();
    note->key = L"NK-1";
    // release() is only reached once the push reports Queued. If the assertion fails, the
    // unique_ptr still frees the note.
    ASSERT_EQ(lists.keptNotifications.PushOrUpdate(note.get()), tray::NotificationQueue::PushResult::Queued);
    note.release();
    // The detections are pushed as 7002 then 7001, and the dump keeps that push order.
    for (std::uint64_t node : {7002u, 7001u}) {
        auto threat = std::make_unique<tray::DetectedThreat>();
        threat->nodeId = node;
        ASSERT_TRUE(lists.detectedThreats.Push(std::move(threat)));
    }

    tray::writeListDump(lists);
    // The lists come in a fixed order, each with its items followed by its count. Empty lists give
    // only "count 0", and process lines show the id before the name.
    EXPECT_EQ(dumpLines(), (std::vector<std::string>{
                               "List dump: quarantine Q-1",
                               "List dump: quarantine Q-2",
                               "List dump: quarantine count 2",
                               "List dump: removed R-1",
                               "List dump: removed count 1",
                               "List dump: allowed T-7",
                               "List dump: allowed count 1",
                               "List dump: processes 4000 tool.exe",
                               "List dump: processes count 1",
                               "List dump: incoming count 0",
                               "List dump: kept NK-1",
                               "List dump: kept count 1",
                               "List dump: pop-ups count 0",
                               "List dump: detections 7002",
                               "List dump: detections 7001",
                               "List dump: detections count 2"}));
}

}  // namespace
