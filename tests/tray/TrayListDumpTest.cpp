// The list dump the tray writes to its log at exit when the machine's test setting asks for it: the
// soak test reads the tray's lists from it.
#include "TrayListDump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "InstalledTray.h"
#include "TrayLog.h"
#include "models/RecordingAgent.h"
#include "support/TestMachine.h"

namespace {

std::string logText(const testsupport::TestMachine& machine) {
    // The file is Eve's log, the name SetUp sets. It is read in binary so the CR bytes stay for
    // dumpLines to strip; a missing file reads as empty text.
    std::ifstream file(machine.hostPath(traytests::TRAY_LOG_FOLDER + "/UI_Eve.log"), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines' texts without their time stamps.
std::string dumpLines(const std::string& log) {
    std::istringstream lines(log);
    std::string line, out;
    while (std::getline(lines, line)) {
        // The CR is stripped before the match, so CRLF and LF logs give the same result.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t at = line.find("List dump: ");
        // Each line is kept from the marker to its end, which drops the time stamp: "12:00 List
        // dump: removed R-1" becomes "List dump: removed R-1". Lines without the marker are
        // dropped.
        if (at != std::string::npos) out += line.substr(at) + "\n";
    }
    return out;
}

class TrayListDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.createFolder(traytests::TRAY_LOG_FOLDER);
        // SetUp names the user whose log the tray writes, which makes the file UI_Eve.log.
        // TearDown clears the name so later tests do not inherit it.
        tray::setTrayLogUserName(L"Eve");
    }
    void TearDown() override { tray::setTrayLogUserName(L""); }

    testsupport::TestMachine machine;
    traytest::RecordingAgent agent;
    // `lists` is built from `agent`, so `agent` must stay declared first to be constructed before
    // it.
    tray::TrayLists lists{agent};
};

TEST_F(TrayListDumpTest, OnlyTheSettingOneAsksForTheDump) {
    EXPECT_FALSE(tray::listDumpAtExitAsked()) << "no setting";
    // Only the exact text "1" asks for the dump. "11" shows a number or prefix is not enough, and
    // "" and "yes" show other text is ignored. A failure prints the text's length.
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
    // The queue gets the raw pointer. The unique_ptr gives up the note only after the push reports
    // Queued, so a failed push still frees it.
    ASSERT_EQ(lists.keptNotifications.PushOrUpdate(note.get()), tray::NotificationQueue::PushResult::Queued);
    note.release();

    // Each list is expected to write one line per item and then its count, in a fixed order. Empty
    // lists (incoming, pop-ups) write only their count.
    tray::writeListDump(lists);
    EXPECT_EQ(dumpLines(logText(machine)),
              "List dump: quarantine Q-1\n"
              "List dump: quarantine Q-2\n"
              "List dump: quarantine count 2\n"
              "List dump: removed R-1\n"
              "List dump: removed count 1\n"
              "List dump: allowed T-7\n"
              "List dump: allowed count 1\n"
              "List dump: processes 4000 tool.exe\n"
              "List dump: processes count 1\n"
              "List dump: incoming count 0\n"
              "List dump: kept NK-1\n"
              "List dump: kept count 1\n"
              "List dump: pop-ups count 0\n");
}

}  // namespace
