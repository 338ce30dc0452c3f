/*
 * Tests the process list and the allowed-items list, which fill themselves from requests to an
 * agent. The cases cover request throttling, a failed send, end-of-list handling, index bounds,
 * column sorting with its direction and arrow HTML, removals, and giving up when the lock is held
 * elsewhere. A recording agent counts the requests, a manual clock drives time by hand, and
 * TrayLogLines captures log lines. Because each list kind's sort state is process-wide, the
 * fixture resets it around every test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

#include "models/CProcessArray.h"
#include "models/CTrusteesArray.h"
#include "tray/models/HeldLock.h"
#include "tray/models/ManualClock.h"
#include "tray/models/RecordingAgent.h"
#include "tray/models/TrayLogLines.h"

namespace {

using namespace std::chrono_literals;
using tray::RequestKind;

// This is the lock wait in milliseconds for each list, and it is short so that the contention test
// finishes quickly.
constexpr std::uint32_t SHORT_LOCK_MS = 100;

std::unique_ptr<tray::ProcessItem> process(std::uint32_t pid, const wchar_t* name = L"p.exe") {
    auto item = std::make_unique<tray::ProcessItem>();
    item->processId = pid;
    item->name = name;
    return item;
}

// Collects the process ids in list order.
std::vector<std::uint32_t> pids(tray::CProcessArray& list) {
    std::vector<std::uint32_t> found;
    for (int i = 0; i < list.GetCount(); ++i) found.push_back(list.GetAt(i)->processId);
    return found;
}

// Every test starts from the kinds' first sort orders, which are process-wide.
class AgentLists : public ::testing::Test {
protected:
    void SetUp() override {
        // Process lists start ascending by process id, and allowed-items lists start ascending by
        // file name.
        tray::CProcessArray::sortState.set(tray::SORT_PROCESS_ID, true);
        tray::CTrusteesArray::sortState.set(tray::SORT_FILE_NAME, true);
    }
    // TearDown repeats the reset so that later tests also start from these orders.
    void TearDown() override { SetUp(); }

    traytest::RecordingAgent agent;
    traytest::ManualClock clock;
    tray::CCharacteristics characteristics{agent};
    // The manual clock is injected, so throttling follows advance() rather than wall time.
    tray::CProcessArray processes{agent, characteristics, clock.clock(), SHORT_LOCK_MS};
    tray::CTrusteesArray trustees{agent, clock.clock(), SHORT_LOCK_MS};
};

TEST_F(AgentLists, RequestsAreThrottledWhileAnswerIsAwaited) {
    // Each step: how long after the previous one, whether the list's end came before it, and whether
    // the request then goes to the agent (which empties the list).
    struct Step {
        std::chrono::milliseconds after;
        bool endOfListBefore;
        bool sent;
    };
    // Unanswered requests are held back for 20 s. Sends come at 0 ms and at 5000+14999+1 = 20000
    // ms; 19999 ms is still too soon.
    const Step steps[] = {
        {0ms, false, true},      // first request
        {5000ms, false, false},  // 5 s later, unanswered: awaited still
        {14999ms, false, false}, // 19.999 s after the send
        {1ms, false, true},      // 20 s after the send: asked again
        {1000ms, true, true},    // after the end of the list: at once
        {0ms, true, true},
    };
    std::size_t expectedSends = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(expectedSends);
        clock.advance(step.after);
        if (step.endOfListBefore) {
            ASSERT_TRUE(processes.EndOfList(nullptr));
        }
        // A row is added before each request so the count shows whether the send emptied the list:
        // 0 when sent, 1 when held back.
        ASSERT_TRUE(processes.Add(process(7)));
        processes.RequestFromAgent();
        if (step.sent) ++expectedSends;
        EXPECT_EQ(agent.requests().size(), expectedSends);
        EXPECT_EQ(processes.GetCount(), step.sent ? 0 : 1);
        EXPECT_TRUE(processes.IsRequested());
        EXPECT_FALSE(processes.IsReceived());
        // Emptying the list between steps keeps the requested flag, as the next step's
        // expectations show.
        processes.RemoveAll();
    }
    EXPECT_EQ(agent.requests(), std::vector<RequestKind>(expectedSends, RequestKind::Processes));
}

TEST_F(AgentLists, AFailedRequestEmptiesTheListAndKeepsTheFlagsWithALogLine) {
    traytest::TrayLogLines log;
    // The agent now reports every send as failed, while still recording each attempt.
    agent.sendsSucceed = false;
    ASSERT_TRUE(trustees.Add(std::make_unique<tray::TrusteeItem>()));
    // Ending the list first makes it received, so the check below shows that a failure clears that
    // flag.
    ASSERT_TRUE(trustees.EndOfList(nullptr));
    trustees.RequestFromAgent();
    EXPECT_EQ(trustees.GetCount(), 0);
    EXPECT_FALSE(trustees.IsReceived());
    EXPECT_FALSE(trustees.IsRequested());
    processes.RequestFromAgent();
    // Both failed attempts are recorded in order, each with its own request kind.
    EXPECT_EQ(agent.requests(), (std::vector<RequestKind>{RequestKind::AllowedItems, RequestKind::Processes}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Line=210. CTrusteesArray failed to send RequestInfoCmd to the agent.",
                                                     "Line=163. CProcessArray failed to send RequestInfoCmd to the agent."}));
    // Nothing is awaited, so the next request goes at once.
    agent.sendsSucceed = true;
    trustees.RequestFromAgent();
    EXPECT_EQ(agent.requests().size(), 3u);
}

TEST_F(AgentLists, EndOfListTicksTheSavedSelectionAndSorts) {
    for (std::uint32_t pid : {30u, 10u, 20u}) ASSERT_TRUE(processes.Add(process(pid)));
    processes.RequestFromAgent();
    // The first round was dropped by the request, and this second round stands for the agent's
    // answer.
    for (std::uint32_t pid : {30u, 10u, 20u}) ASSERT_TRUE(processes.Add(process(pid)));
    // The callback runs per row before sorting, checking only pid 20; the rows then come back
    // ascending.
    ASSERT_TRUE(processes.EndOfList([](tray::ProcessItem& item) { item.checked = item.processId == 20 ? 1 : 0; }));
    EXPECT_TRUE(processes.IsReceived());
    EXPECT_FALSE(processes.IsRequested());
    EXPECT_EQ(pids(processes), (std::vector<std::uint32_t>{10, 20, 30}));
    EXPECT_TRUE(processes.AnyChecked());
    // Forgetting empties the list and clears both the received state and the checks.
    processes.ForgetAfterAgentStop();
    EXPECT_EQ(processes.GetCount(), 0);
    EXPECT_FALSE(processes.IsReceived());
    EXPECT_FALSE(processes.AnyChecked());
}

TEST_F(AgentLists, GetAtOutsideTheListIsNull) {
    EXPECT_EQ(processes.GetAt(-1), nullptr);
    EXPECT_EQ(processes.GetAt(0), nullptr);
    // GetCount is 0 here, so this also probes an empty list.
    EXPECT_EQ(processes.GetAt(processes.GetCount()), nullptr);
    ASSERT_TRUE(processes.Add(process(1)));
    EXPECT_EQ(processes.GetAt(1), nullptr);
    ASSERT_NE(processes.GetAt(0), nullptr);
    EXPECT_EQ(processes.GetAt(0)->processId, 1u);
}

TEST_F(AgentLists, SortByTheSameColumnTurnsTheDirectionAnotherColumnKeepsIt) {
    for (auto [pid, name] : {std::pair{2u, L"b"}, std::pair{1u, L"c"}, std::pair{3u, L"a"}}) ASSERT_TRUE(processes.Add(process(pid, name)));
    struct Case {
        int column;
        std::vector<std::uint32_t> order;
        const wchar_t* arrowOfColumn;
    };
    const wchar_t* up = L"<img border=\"0\" src=\"sort_arrow_up.gif\">";
    const wchar_t* down = L"<img border=\"0\" src=\"sort_arrow_down.gif\">";
    // Names are b, c, a for pids 2, 1, 3. The same column flips the direction and a new column
    // keeps it, so file name ascending (a, b, c) gives 3, 2, 1 with the up arrow. A column that is
    // not the sorted one gets "".
    for (const Case& c : {Case{tray::SORT_PROCESS_ID, {3, 2, 1}, down}, Case{tray::SORT_PROCESS_ID, {1, 2, 3}, up},
                          Case{tray::SORT_FILE_NAME, {3, 2, 1}, up}, Case{tray::SORT_FILE_NAME, {1, 2, 3}, down}}) {
        SCOPED_TRACE(c.column);
        processes.SortBy(c.column);
        EXPECT_EQ(pids(processes), c.order);
        EXPECT_EQ(processes.GetSortArrowHtml(c.column), c.arrowOfColumn);
        EXPECT_EQ(processes.GetSortArrowHtml(tray::SORT_DATE), L"");
    }
}

// A column the list has no key for is not the list's to take: its order and arrows stay.
TEST_F(AgentLists, SortByAColumnTheListHasNoKeyForChangesNothing) {
    for (std::uint32_t pid : {2u, 3u, 1u}) ASSERT_TRUE(processes.Add(process(pid)));
    tray::CProcessArray::sortState.set(tray::SORT_PROCESS_ID, true);
    processes.Sort();
    // Processes have no key for the user or event columns.
    for (int column : {int(tray::SORT_USER), int(tray::SORT_EVENT)}) {
        SCOPED_TRACE(column);
        processes.SortBy(column);
        EXPECT_EQ(pids(processes), (std::vector<std::uint32_t>{1, 2, 3}));
        EXPECT_EQ(processes.GetSortArrowHtml(tray::SORT_PROCESS_ID), L"<img border=\"0\" src=\"sort_arrow_up.gif\">");
        EXPECT_EQ(processes.GetSortArrowHtml(column), L"");
    }
}

TEST_F(AgentLists, WithoutAColumnOrAKeyTheOrderStays) {
    for (std::uint32_t pid : {2u, 3u, 1u}) ASSERT_TRUE(processes.Add(process(pid)));
    for (int column : {int(tray::SORT_NONE), int(tray::SORT_USER), int(tray::SORT_EVENT)}) {
        SCOPED_TRACE(column);
        // The list is sorted by a column with no process key, including SORT_NONE.
        tray::CProcessArray::sortState.set(column, true);
        processes.Sort();
        // The insertion order 2, 3, 1 stays.
        EXPECT_EQ(pids(processes), (std::vector<std::uint32_t>{2, 3, 1}));
    }
}

TEST_F(AgentLists, LevelOrderPutsProtectedThenAllowedThenNotFlagged) {
    struct Kind {
        std::uint32_t pid;
        bool isProtected, allowed, flagged;
    };
    // Added out of order: ordinary, flagged, allowed and flagged, protected (also allowed and flagged), allowed.
    for (const Kind& k : {Kind{4, false, false, false}, Kind{5, false, false, true}, Kind{3, false, true, true},
                          Kind{1, true, true, true}, Kind{2, false, true, false}}) {
        auto item = process(k.pid);
        item->isProtected = k.isProtected;
        item->allowed = k.allowed;
        item->flagged = k.flagged;
        ASSERT_TRUE(processes.Add(std::move(item)));
    }
    tray::CProcessArray::sortState.set(tray::SORT_LEVEL, true);
    processes.Sort();
    // Ascending level order runs protected, allowed unflagged, allowed flagged, ordinary, then
    // flagged.
    EXPECT_EQ(pids(processes), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    processes.SortBy(tray::SORT_LEVEL);
    // Sorting by the same column reverses to 5..1.
    EXPECT_EQ(pids(processes), (std::vector<std::uint32_t>{5, 4, 3, 2, 1}));
}

TEST_F(AgentLists, ProcessesSortByTheirTime) {
    for (auto [pid, time] : {std::pair{1u, 300ull}, std::pair{2u, 100ull}, std::pair{3u, 200ull}}) {
        auto item = process(pid);
        item->processTime = time;
        ASSERT_TRUE(processes.Add(std::move(item)));
    }
    tray::CProcessArray::sortState.set(tray::SORT_DATE, true);
    processes.Sort();
    // Ascending process time 100, 200, 300 gives pids 2, 3, 1.
    EXPECT_EQ(pids(processes), (std::vector<std::uint32_t>{2, 3, 1}));
}

TEST_F(AgentLists, AllowedItemsSortByDateSecondsThenFractionAnUnparsedDateFirst) {
    // "not a date" throws from fromIsoString and is cleared.
    const wchar_t* dates[] = {L"2009-01-15T13:05:09.700Z", L"2009-01-15T13:05:09.200Z", L"not a date", L"2009-01-15T13:05:08.900Z"};
    for (int i = 0; i < 4; ++i) {
        auto item = std::make_unique<tray::TrusteeItem>();
        item->id = std::to_wstring(i);
        try {
            item->date.fromIsoString(dates[i]);
        } catch (const std::logic_error&) {
            item->date.clear();  // as the dispatcher keeps a date it cannot read
        }
        ASSERT_TRUE(trustees.Add(std::move(item)));
    }
    EXPECT_TRUE(trustees.FindById(L"2")->date.isEmpty());
    tray::CTrusteesArray::sortState.set(tray::SORT_DATE, true);
    trustees.Sort();
    std::wstring order;
    for (int i = 0; i < trustees.GetCount(); ++i) order += trustees.GetAt(i)->id;
    // The empty date sorts first, then 08.900, 09.200 and 09.700, which gives ids 2, 3, 1, 0.
    EXPECT_EQ(order, L"2310");
}

TEST_F(AgentLists, AllowedItemsSortByNameAndUser) {
    for (auto [id, name, user] : {std::tuple{L"1", L"b.exe", L"zoe"}, std::tuple{L"2", L"a.exe", L"Zoe"}, std::tuple{L"3", L"B.exe", L"amy"}}) {
        auto item = std::make_unique<tray::TrusteeItem>();
        item->id = id;
        item->name = name;
        item->user = user;
        ASSERT_TRUE(trustees.Add(std::move(item)));
    }
    auto order = [this] {
        std::wstring ids;
        for (int i = 0; i < trustees.GetCount(); ++i) ids += trustees.GetAt(i)->id;
        return ids;
    };
    trustees.Sort();
    EXPECT_EQ(order(), L"321");  // case-sensitive: "B" before "a" before "b"
    // Switching to the user column keeps the ascending direction.
    trustees.SortBy(tray::SORT_USER);
    EXPECT_EQ(order(), L"231");  // "Zoe" before "amy" before "zoe"
}

TEST_F(AgentLists, RemovalsByPidAndIndexTakeOnlyWhatIsThere) {
    for (std::uint32_t pid : {1u, 2u, 1u}) ASSERT_TRUE(processes.Add(process(pid)));
    // An absent pid leaves the list unchanged.
    processes.RemoveByPid(*process(9));
    EXPECT_EQ(pids(processes), (std::vector<std::uint32_t>{1, 2, 1}));
    // Only the first item with pid 1 is removed.
    processes.RemoveByPid(*process(1));
    EXPECT_EQ(pids(processes), (std::vector<std::uint32_t>{2, 1}));

    for (const wchar_t* id : {L"a", L"b"}) {
        auto item = std::make_unique<tray::TrusteeItem>();
        item->id = id;
        ASSERT_TRUE(trustees.Add(std::move(item)));
    }
    // FindById is case-sensitive: "A" does not find "a".
    EXPECT_EQ(trustees.FindById(L"A"), nullptr);
    // Both -1 and the count (2) are out of range and are ignored.
    for (int index : {-1, 2}) trustees.DeleteAt(index);
    EXPECT_EQ(trustees.GetCount(), 2);
    // The lock is free again: another thread gets it at once.
    traytest::HeldLock other(trustees.lock(), traytest::HeldLock::Mode::Exclusive);
    EXPECT_EQ(other.status(), 0u);
}

TEST_F(AgentLists, DeleteAtRemovesTheItemAtTheIndex) {
    for (const wchar_t* id : {L"a", L"b", L"c"}) {
        auto item = std::make_unique<tray::TrusteeItem>();
        item->id = id;
        ASSERT_TRUE(trustees.Add(std::move(item)));
    }
    trustees.DeleteAt(1);
    ASSERT_EQ(trustees.GetCount(), 2);
    EXPECT_EQ(trustees.GetAt(1)->id, L"c");
    EXPECT_EQ(trustees.FindById(L"b"), nullptr);
}

TEST_F(AgentLists, AListLockedElsewhereGivesUpAfterTheShortenedWait) {
    traytest::TrayLogLines log;
    ASSERT_TRUE(processes.Add(process(1)));
    ASSERT_TRUE(processes.EndOfList(nullptr));
    traytest::HeldLock other(processes.lock(), traytest::HeldLock::Mode::Exclusive);
    ASSERT_EQ(other.status(), 0u);

    const auto start = std::chrono::steady_clock::now();
    // With the lock held exclusively elsewhere, GetCount waits at least the 100 ms and then
    // reports 0.
    EXPECT_EQ(processes.GetCount(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(SHORT_LOCK_MS));
    EXPECT_EQ(processes.GetAt(0), nullptr);
    EXPECT_FALSE(processes.AnyChecked());
    // A shared hold from this thread fails too, with a nonzero status.
    EXPECT_NE(tray::SharedHold(processes.lock()).status(), 0u);
    EXPECT_FALSE(processes.Add(process(2)));
    EXPECT_FALSE(processes.EndOfList(nullptr));
    // No request reaches the agent while the lock is held elsewhere.
    processes.RequestFromAgent();
    EXPECT_TRUE(agent.requests().empty());
    // The only log line is the one about the process that the list could not take.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"CProcessArray could not take a process: the list stayed locked."});
}

}  // namespace
