/*
 * Tests the activity rows and the lists that hold them. It checks the escaped text that
 * SetParameters joins parameter pairs into and that parseActivityParameters splits back, and how a
 * row is copied from a template. It covers the page list capped at its maximum, the uncapped
 * hand-over list, sequence numbering and the shared sort state. It also checks what a writer does
 * when another holder keeps the list's lock. Each list gets a 100 ms lock wait, and each indexed
 * read through GetAt happens under a SharedHold.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/CActivityArray.h"
#include "tray/models/HeldLock.h"
#include "tray/models/TrayLogLines.h"

namespace {

// This is the lock wait in milliseconds for every list, and it is short so that the locked-out
// test gives up quickly.
constexpr std::uint32_t SHORT_LOCK_MS = 100;

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

tray::ActivityParameters parametersOf(const Pairs& pairs) {
    tray::ActivityParameters list;
    for (const auto& [name, value] : pairs) {
        vq::ParameterDescriptionStruct pair;
        pair.name = name;
        pair.value = value;
        list.push_back(pair);
    }
    return list;
}

Pairs pairsOf(const tray::ActivityParameters& list) {
    Pairs pairs;
    for (const vq::ParameterDescriptionStruct& pair : list) pairs.emplace_back(pair.name, pair.value);
    return pairs;
}

// Seeding the row's text with "old" proves that SetParameters replaces the text rather than
// appending to it.
std::wstring join(const Pairs& pairs) {
    tray::ActivityItem item;
    item.parameters = L"old";
    item.SetParameters(parametersOf(pairs));
    return item.parameters;
}

Pairs split(const std::wstring& text) {
    tray::ActivityParameters list;
    tray::parseActivityParameters(text, list);
    return pairsOf(list);
}

TEST(ActivityParameters, JoinAndSplitRoundTrip) {
    struct Case {
        Pairs pairs;
        const wchar_t* text;
    };
    // A ':' or '=' inside a value is doubled, and a single ':' separates pairs. So {"file","a:b"}
    // becomes "file=a::b", and "n===:m=::" reads as "n=", an escaped "=", a separator, "m=" and an
    // escaped ":".
    for (const Case& c : {Case{{{L"file", L"a:b"}, {L"count", L"3=3"}}, L"file=a::b:count=3==3"},
                          Case{{}, L""},
                          Case{{{L"n", L"x:"}, {L"m", L"1"}}, L"n=x:::m=1"},
                          Case{{{L"path", L"C:\\Windows\\a.exe"}}, L"path=C::\\Windows\\a.exe"},
                          Case{{{L"url", L"http://h:80/?a=b&c==d"}}, L"url=http:://h::80/?a==b&c====d"},
                          Case{{{L"n", L"=x"}}, L"n===x"},
                          Case{{{L"n", L"="}, {L"m", L":"}}, L"n===:m=::"},
                          Case{{{L"n", L"x="}}, L"n=x=="}}) {
        // The case text labels any failure inside the loop.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(join(c.pairs), c.text);
        EXPECT_EQ(split(c.text), c.pairs);
    }
}

TEST(ActivityParameters, SplitDropsPairsWithoutNameOrValue) {
    struct Case {
        const wchar_t* text;
        Pairs pairs;
    };
    // Empty segments from a leading or trailing ':' are skipped. A lone '=' inside a value is
    // dropped, so "a=b=c" gives the value "bc".
    for (const Case& c : {Case{L"n=", {}}, Case{L"=v", {}}, Case{L"novalue", {}}, Case{L"a=1:n=:=v:b=2", {{L"a", L"1"}, {L"b", L"2"}}},
                          Case{L"a=1:", {{L"a", L"1"}}}, Case{L":a=1", {{L"a", L"1"}}}, Case{L"a=b=c", {{L"a", L"bc"}}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split(c.text), c.pairs);
    }
    // Names are written as they are, so one with a separator does not come back.
    EXPECT_EQ(join({{L"a:b", L"1"}}), L"a:b=1");
    // Here "a" has no '=' and is dropped, and only "b=1" survives.
    EXPECT_EQ(split(L"a:b=1"), (Pairs{{L"b", L"1"}}));
}

TEST(ActivityParameters, SplitAppendsToTheList) {
    // The list starts non-empty to show that parsing appends after "first" instead of clearing.
    tray::ActivityParameters list = parametersOf({{L"first", L"1"}});
    tray::parseActivityParameters(L"second=2", list);
    EXPECT_EQ(pairsOf(list), (Pairs{{L"first", L"1"}, {L"second", L"2"}}));
}

TEST(ActivityItem, ARowFromATemplateStartsWithoutSequenceAndUser) {
    tray::ActivityItem eventTemplate;
    eventTemplate.sequence = L"9";
    eventTemplate.user = L"eve";
    eventTemplate.listResource = L"icon.png";
    eventTemplate.listText = L"Threat";
    eventTemplate.listTextKey = L"threat";
    eventTemplate.detail = L"Detail";
    eventTemplate.eventName = L"Detected";
    eventTemplate.parameters = L"a=1";
    // fromTemplate clears sequence and user and copies the other six fields, which the single
    // concatenated expectation checks at once.
    const tray::ActivityItem row = tray::ActivityItem::fromTemplate(eventTemplate);
    EXPECT_EQ(row.sequence, L"");
    EXPECT_EQ(row.user, L"");
    EXPECT_EQ(row.listResource + row.listText + row.listTextKey + row.detail + row.eventName + row.parameters,
              L"icon.pngThreatthreatDetailDetecteda=1");
}

std::unique_ptr<tray::ActivityItem> row(int number) {
    auto item = std::make_unique<tray::ActivityItem>();
    item->sequence = std::to_wstring(number);
    return item;
}

// Takes a shared hold, expects status 0 (acquired), and joins the sequences front to back with
// commas.
std::wstring sequences(tray::CActivityArray& list) {
    std::wstring found;
    tray::SharedHold hold(list.lock());
    EXPECT_EQ(hold.status(), 0u);
    for (int i = 0; i < list.GetCount(); ++i) found += (i ? L"," : L"") + list.GetAt(i)->sequence;
    return found;
}

TEST(ActivityList, AtItsMaximumTheOldestRowGoes) {
    tray::CActivityArray page(SHORT_LOCK_MS);
    page.SetMaximum(tray::CActivityArray::PAGE_MAXIMUM);
    // With PAGE_MAXIMUM set, 500 rows fit.
    for (int i = 1; i <= 500; ++i) ASSERT_TRUE(page.PushFront(row(i)));
    EXPECT_EQ(page.GetCount(), 500);
    // Pushing row 501 drops the oldest row (1), so the back becomes 2 and the count stays 500.
    ASSERT_TRUE(page.PushFront(row(501)));
    EXPECT_EQ(page.GetCount(), 500);
    {
        tray::SharedHold hold(page.lock());
        ASSERT_EQ(hold.status(), 0u);
        EXPECT_EQ(page.GetAt(0)->sequence, L"501");
        EXPECT_EQ(page.GetAt(499)->sequence, L"2");
    }

    tray::CActivityArray handOver(SHORT_LOCK_MS);
    // Without SetMaximum, the hand-over list keeps all 501 rows.
    for (int i = 1; i <= 501; ++i) ASSERT_TRUE(handOver.PushFront(row(i)));
    EXPECT_EQ(handOver.GetCount(), 501);  // no maximum
}

TEST(ActivityList, PopBackHandsOutTheOldestRowAndNullWhenEmpty) {
    tray::CActivityArray handOver(SHORT_LOCK_MS);
    EXPECT_EQ(handOver.PopBack(), nullptr);
    // PushFront puts the newest row at index 0, so PopBack hands rows out in push order: 1, 2, 3.
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(handOver.PushFront(row(i)));
    EXPECT_EQ(sequences(handOver), L"3,2,1");
    for (const wchar_t* expected : {L"1", L"2", L"3"}) {
        std::unique_ptr<tray::ActivityItem> oldest = handOver.PopBack();
        ASSERT_NE(oldest, nullptr);
        EXPECT_EQ(oldest->sequence, expected);
    }
    EXPECT_TRUE(handOver.IsEmpty());
    EXPECT_EQ(handOver.PopBack(), nullptr);
    tray::SharedHold hold(handOver.lock());
    ASSERT_EQ(hold.status(), 0u);
    // Out-of-range indexes on either side give null.
    EXPECT_EQ(handOver.GetAt(0), nullptr);
    EXPECT_EQ(handOver.GetAt(-1), nullptr);
}

TEST(ActivityList, SequenceTextsCountOnFromTheHighestRead) {
    tray::CActivityArray handOver(SHORT_LOCK_MS);
    // The counter starts so that the first text is "1".
    EXPECT_EQ(handOver.NextSequenceText(), L"1");
    EXPECT_EQ(handOver.NextSequenceText(), L"2");
    handOver.RaiseSequenceTo(41);
    // RaiseSequenceTo only raises the counter: 41 is taken, 7 is ignored, and so the next text is
    // "42".
    handOver.RaiseSequenceTo(7);
    EXPECT_EQ(handOver.NextSequenceText(), L"42");
    handOver.RemoveAll();
    // RemoveAll does not reset the counter.
    EXPECT_EQ(handOver.NextSequenceText(), L"43");
}

TEST(ActivityList, SortsByDateAndByTheListTextKey) {
    // sortState is static and shared by every list, so it is set here and set again at the end.
    tray::CActivityArray::sortState.set(tray::SORT_DATE, false);
    tray::CActivityArray page(SHORT_LOCK_MS);
    struct Row {
        int number;
        std::int64_t time;
        double fraction;
        const wchar_t* key;
    };
    // Row 1 at .5 and row 3 at .25 share a second, and row 2 is one second later.
    for (const Row& r : {Row{1, 1232024709, 0.5, L"b"}, Row{2, 1232024710, 0.0, L"a"}, Row{3, 1232024709, 0.25, L"c"}}) {
        auto item = row(r.number);
        item->date.setFromTime64(r.time, r.fraction);
        item->listTextKey = r.key;
        ASSERT_TRUE(page.PushFront(std::move(item)));
    }
    page.Sort();
    // With direction false, the newest comes first, and the fraction breaks the tie: 2 (…710), 1
    // (.5), 3 (.25).
    EXPECT_EQ(sequences(page), L"2,1,3");
    page.SortBy(tray::SORT_EVENT);
    // A new column keeps the descending direction, so keys c, b, a give 3, 1, 2.
    EXPECT_EQ(sequences(page), L"3,1,2");
    page.SortBy(tray::SORT_EVENT);
    // The same column again flips to ascending: a, b, c give 2, 1, 3.
    EXPECT_EQ(sequences(page), L"2,1,3");
    tray::CActivityArray::sortState.set(tray::SORT_DATE, false);
}

TEST(ActivityList, ARowTheListCannotTakeIsDeletedWithALogLine) {
    // A reader's shared hold keeps a writer out as surely as another writer's exclusive one.
    const std::pair<const char*, traytest::HeldLock::Mode> modes[] = {
        {"exclusive", traytest::HeldLock::Mode::Exclusive},
        {"shared", traytest::HeldLock::Mode::Shared},
    };
    for (const auto& [name, mode] : modes) {
        SCOPED_TRACE(name);
        traytest::TrayLogLines log;
        tray::CActivityArray handOver(SHORT_LOCK_MS);
        ASSERT_TRUE(handOver.PushFront(row(1)));
        // Another holder keeps the lock in the given mode for the whole loop pass.
        traytest::HeldLock other(handOver.lock(), mode);
        ASSERT_EQ(other.status(), 0u);
        // The push gives up after the wait and the row is deleted.
        EXPECT_FALSE(handOver.PushFront(row(2)));
        EXPECT_EQ(handOver.PopBack(), nullptr);
        EXPECT_EQ(handOver.GetCount(), 1);  // read without the lock
        // Only the failed push writes a line, and the null PopBack adds none.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"CActivityArray could not take an activity row: the list stayed locked."});
    }
}

}  // namespace
