/*
 * Tests the tray's quarantine list (CQuarantineArray) against a recording agent and a dialog fake.
 * The areas covered are requesting the list from the agent once per registration, removing items
 * whose linked dialogs must forget and close before deletion, moving an item between lists by
 * pointer identity, refusing an item while the list's lock is held, and sorting by column. The
 * fixture keeps two lists on one agent with a short lock time. The sort state is static and shared
 * by every list, so SetUp and TearDown put it back for each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/CQuarantineArray.h"
#include "tray/models/HeldLock.h"
#include "tray/models/RecordingAgent.h"
#include "tray/models/TrayLogLines.h"

namespace {

using tray::RequestKind;

// Given to each list as its lock time in milliseconds, so the test that holds the lock sees Add
// give up quickly.
constexpr std::uint32_t SHORT_LOCK_MS = 100;

// A threat-removed dialog as the list sees it: it records what the list asked of it, and reads its
// item when told to forget it, so an item deleted first is a use after free for the sanitizers.
class FakeDialog : public tray::QuarantineItemDialog {
public:
    // The wide id is narrowed one character at a time, which reads well only for the ASCII ids
    // used here; clearing item lets tests check that the list's request reached the dialog.
    void ForgetItem() override {
        events.push_back(item == nullptr ? "forget nothing" : "forget " + std::string(item->id.begin(), item->id.end()));
        item = nullptr;
    }
    // Tests expect this after "forget", so the recorded order shows the dialog was unlinked before
    // it was asked to close.
    void PostCloseRequest() override { events.push_back("close"); }

    tray::QuarantineItem* item = nullptr;
    std::vector<std::string> events;
};

std::unique_ptr<tray::QuarantineItem> item(const wchar_t* id) { return std::make_unique<tray::QuarantineItem>(id); }

// Joins every id in list order, so with one-letter ids an order check is a string compare, such as
// L"aba" for three items.
std::wstring ids(tray::CQuarantineArray& list) {
    std::wstring found;
    for (int i = 0; i < list.GetCount(); ++i) found += list.GetAt(i)->id;
    return found;
}

class QuarantineList : public ::testing::Test {
protected:
    // The date column is restored before and after each test because a column or direction chosen
    // in one test would otherwise change another test's order.
    void SetUp() override { tray::CQuarantineArray::sortState.set(tray::SORT_DATE, false); }
    void TearDown() override { SetUp(); }

    // Adds an item linked to the dialog, as the removal handler links them.
    tray::QuarantineItem* addLinked(const wchar_t* id, FakeDialog& dialog) {
        // Add takes ownership, so the raw pointer is kept first for LinkDialog, which records the
        // dialog in the item's openDialog.
        auto added = item(id);
        tray::QuarantineItem* raw = added.get();
        EXPECT_TRUE(quarantine.Add(std::move(added)));
        EXPECT_TRUE(quarantine.LinkDialog(raw, &dialog));
        // ForgetItem reads the id through this pointer.
        dialog.item = raw;
        return raw;
    }

    traytest::RecordingAgent agent;
    tray::CQuarantineArray quarantine{agent, SHORT_LOCK_MS};
    tray::CQuarantineArray removed{agent, SHORT_LOCK_MS};
};

// Only registration state 2 sends, and only while the list is not marked requested: the six steps
// send 0, 0, 1, 0, then 1 after ClearRequested, then 0, for two sends in all.
TEST_F(QuarantineList, IsRequestedOncePerRegistration) {
    struct Step {
        int registrationState;
        bool clearBefore;  // the tray's step after a new registration
        bool sent;
    };
    std::size_t sends = 0;
    for (const Step& step : {Step{1, false, false}, Step{0, false, false}, Step{2, false, true}, Step{2, false, false},
                             Step{2, true, true}, Step{2, false, false}}) {
        SCOPED_TRACE(sends);
        agent.registrationState = step.registrationState;
        if (step.clearBefore) quarantine.ClearRequested();
        // A fresh item in each step lets the count show whether this step's request emptied the
        // list.
        ASSERT_TRUE(quarantine.Add(item(L"x")));
        quarantine.RequestFromAgent();
        if (step.sent) ++sends;
        EXPECT_EQ(agent.requests().size(), sends);
        EXPECT_EQ(quarantine.IsRequested(), sends > 0);
        // The list is emptied before the request goes, so what arrives afterwards stays.
        EXPECT_EQ(quarantine.GetCount(), step.sent ? 0 : 1);
        // On a step that sent, the list is already empty and FindById finds nothing.
        quarantine.Detach(quarantine.FindById(L"x"));
    }
    // RemoveAll also drops the requested mark, so the next request goes: three requests in all,
    // each of the quarantine kind.
    quarantine.RemoveAll();
    EXPECT_FALSE(quarantine.IsRequested());
    quarantine.RequestFromAgent();
    EXPECT_EQ(agent.requests(), std::vector<RequestKind>(sends + 1, RequestKind::Quarantine));
}

// A failed send keeps the list unrequested, so the next call tries again; both attempts reach the
// agent and one log line is written.
TEST_F(QuarantineList, AFailedRequestLeavesItUnrequestedWithALogLine) {
    traytest::TrayLogLines log;
    agent.sendsSucceed = false;
    quarantine.RequestFromAgent();
    EXPECT_FALSE(quarantine.IsRequested());
    agent.sendsSucceed = true;
    quarantine.RequestFromAgent();
    EXPECT_TRUE(quarantine.IsRequested());
    EXPECT_EQ(agent.requests().size(), 2u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Line=237. CQuarantineArray failed to send RequestInfoCmd to the agent."});
}

// Each removal path must call ForgetItem while item b still lives, then ask for the close, then
// delete; b sits at index 1 behind an unlinked a.
TEST_F(QuarantineList, RemovingALinkedItemUnlinksAndClosesItsDialogBeforeDeletingIt) {
    using Remove = std::function<void(tray::CQuarantineArray&)>;
    struct Case {
        const char* name;
        Remove remove;
    };
    for (const Case& c : {Case{"DeleteAt", [](tray::CQuarantineArray& list) { list.DeleteAt(1); }},
                          Case{"RemoveById", [](tray::CQuarantineArray& list) { list.RemoveById(L"b"); }},
                          Case{"RemoveAll", [](tray::CQuarantineArray& list) { list.RemoveAll(); }}}) {
        SCOPED_TRACE(c.name);
        FakeDialog dialog;
        ASSERT_TRUE(quarantine.Add(item(L"a")));
        addLinked(L"b", dialog);
        c.remove(quarantine);
        EXPECT_EQ(dialog.item, nullptr);
        EXPECT_EQ(dialog.events, (std::vector<std::string>{"forget b", "close"}));
        EXPECT_EQ(quarantine.FindById(L"b"), nullptr);
        // Clears a before the next case, which starts with a new dialog.
        quarantine.RemoveAll();
    }
}

// Three items a, b, a: RemoveById is case-sensitive, so "A" matches nothing, and indexes -1 and 3
// are out of range and change nothing. Removing "a" takes only the first match ("aba" becomes
// "ba").
TEST_F(QuarantineList, RemovalsTakeOnlyWhatIsThere) {
    for (const wchar_t* id : {L"a", L"b", L"a"}) ASSERT_TRUE(quarantine.Add(item(id)));
    quarantine.RemoveById(L"A");
    for (int index : {-1, 3}) quarantine.DeleteAt(index);
    EXPECT_EQ(ids(quarantine), L"aba");
    quarantine.RemoveById(L"a");
    EXPECT_EQ(ids(quarantine), L"ba");
    quarantine.DeleteAt(0);
    EXPECT_EQ(ids(quarantine), L"a");
}

// Two items share the id "same", and Detach picks the one whose pointer it is given, leaving the
// other. A second Detach of the same pointer returns null.
TEST_F(QuarantineList, AnItemMovesToTheQuarantineListByItsIdentity) {
    FakeDialog dialog;
    auto added = item(L"same");
    tray::QuarantineItem* moving = added.get();
    ASSERT_TRUE(removed.Add(item(L"same")));  // another item with the same id stays
    ASSERT_TRUE(removed.Add(std::move(added)));
    ASSERT_TRUE(removed.LinkDialog(moving, &dialog));

    std::unique_ptr<tray::QuarantineItem> detached = removed.Detach(moving);
    ASSERT_EQ(detached.get(), moving);
    EXPECT_EQ(ids(removed), L"same");
    EXPECT_NE(removed.GetAt(0), moving);
    EXPECT_EQ(removed.Detach(moving), nullptr);

    ASSERT_TRUE(quarantine.Add(std::move(detached)));
    EXPECT_EQ(quarantine.GetAt(0), moving);
    // The link travels with the item; only UnlinkDialog clears it.
    EXPECT_EQ(moving->openDialog, &dialog);
    quarantine.UnlinkDialog(&dialog);
    EXPECT_EQ(moving->openDialog, nullptr);
    // LinkDialog refuses an item that belongs to another list.
    EXPECT_FALSE(quarantine.LinkDialog(removed.GetAt(0), &dialog));
    // Nothing was deleted, so the dialog was never told to forget or close.
    EXPECT_TRUE(dialog.events.empty());
}

// With another holder keeping the lock exclusively, Add returns false and deletes the item itself.
// It first unlinks and closes the item's dialog, the same as a removal would.
TEST_F(QuarantineList, AnItemTheListCannotTakeIsDeletedAndItsDialogClosed) {
    traytest::TrayLogLines log;
    traytest::HeldLock other(quarantine.lock(), traytest::HeldLock::Mode::Exclusive);
    ASSERT_EQ(other.status(), 0u);
    FakeDialog dialog;
    auto refused = item(L"a");
    refused->openDialog = &dialog;
    dialog.item = refused.get();
    EXPECT_FALSE(quarantine.Add(std::move(refused)));
    EXPECT_EQ(dialog.item, nullptr);
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"forget a", "close"}));
    EXPECT_EQ(quarantine.GetCount(), 0);
    EXPECT_EQ(quarantine.FindById(L"a"), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"CQuarantineArray could not take a quarantine item: the list stayed locked."});
}

// The display name is the lead executable, else the file name: 1 is b.exe, 2 is a.exe (not z.exe),
// 3 is c.exe.
TEST_F(QuarantineList, SortsByDisplayNameDateAndUser) {
    struct Row {
        const wchar_t* id;
        const wchar_t* fileName;
        const wchar_t* leadName;
        const wchar_t* date;
        const wchar_t* user;
    };
    for (const Row& r : {Row{L"1", L"b.exe", L"", L"2009-01-15T10:00:00Z", L"carl"},
                         Row{L"2", L"z.exe", L"a.exe", L"2009-01-16T10:00:00Z", L"bea"},
                         Row{L"3", L"c.exe", L"", L"2009-01-14T10:00:00Z", L"ann"}}) {
        auto added = item(r.id);
        added->fileName = r.fileName;
        added->leadExecutableName = r.leadName;
        added->date.fromIsoString(r.date);
        added->user = r.user;
        ASSERT_TRUE(quarantine.Add(std::move(added)));
    }
    struct Case {
        int column;
        const wchar_t* order;
    };
    quarantine.Sort();
    // Dates 16th, 15th, 14th give ids 2, 1, 3.
    EXPECT_EQ(ids(quarantine), L"213");  // newest first
    // The expected orders show that a new column keeps the current direction, while the same
    // column again flips it. Descending names c, b, a give 312; descending users carl, bea, ann
    // give 123; users again give 321; then dates ascend as 3, 1, 2.
    for (const Case& c : {Case{tray::SORT_FILE_NAME, L"312"}, Case{tray::SORT_USER, L"123"}, Case{tray::SORT_USER, L"321"},
                          Case{tray::SORT_DATE, L"312"}}) {
        SCOPED_TRACE(c.column);
        quarantine.SortBy(c.column);
        EXPECT_EQ(ids(quarantine), c.order);
    }
    // Both lists share the order.
    EXPECT_EQ(removed.GetSortArrowHtml(tray::SORT_DATE), L"<img border=\"0\" src=\"sort_arrow_up.gif\">");
}

// With no lead executable, both display texts are the file name; a new item starts LISTED with no
// dialog.
TEST(QuarantineItem, ShowsItsLeadExecutableOrElseItsFileName) {
    tray::QuarantineItem item(L"1");
    item.fileName = L"dropper.exe";
    EXPECT_EQ(item.GetDisplayName(), L"dropper.exe");
    EXPECT_EQ(item.GetDisplayNameAndPath(), L"dropper.exe");
    item.leadExecutableName = L"setup.exe";
    EXPECT_EQ(item.GetDisplayName(), L"setup.exe");
    EXPECT_EQ(item.status, tray::QuarantineItem::LISTED);
    EXPECT_EQ(item.openDialog, nullptr);
}

}  // namespace
