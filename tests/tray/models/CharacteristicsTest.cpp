/*
 * Checks tray::CCharacteristics end to end. Fill loads a catalogue from a config message, and
 * BuildTableHtml turns a string of bits into table rows. The lookups are read under a shared hold
 * of the table's lock. RequestFromAgent and OnTimerTick ask the recording agent for the catalogue
 * and retry. Each test gets a fresh agent and table from the fixture, and TrayLogLines collects
 * the log lines written while it is in scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/CCharacteristics.h"
#include "tray/models/HeldLock.h"
#include "tray/models/RecordingAgent.h"
#include "tray/models/TrayLogLines.h"

namespace {

constexpr std::uint32_t SHORT_LOCK_MS = 100;

struct Entry {
    const wchar_t* name;
    const wchar_t* description;
    std::uint32_t level;
    const wchar_t* identifier;
};

// The count is set apart from the entries so that the tests can give more entries than the count
// (they are cut) or fewer (the rest have empty names). Each entry maps to the fields in order:
// name to text1, description to text2, level to number1, identifier to text3.
vq::ConfigDataMsgStruct catalogue(std::uint32_t count, std::vector<Entry> entries) {
    vq::ConfigDataMsgStruct message;
    message.characteristicCount = count;
    for (const Entry& e : entries) {
        vq::CharacteristicDescriptionStruct element;
        element.text1 = e.name;
        element.text2 = e.description;
        element.number1 = e.level;
        element.text3 = e.identifier;
        message.elements.push_back(element);
    }
    return message;
}

// The expected markup for one row. The image number is the entry's level plus one, so level 0
// shows status_1.
std::wstring row(int level, const wchar_t* description, const wchar_t* name) {
    return L"<tr><td class=\"tablerows\"><img src=\"status_" + std::to_wstring(level) + L".png\"></td><td class=\"tablerows\"><span title=\"" +
           description + L"\">" + name + L"</span></td></tr>";
}

const std::wstring TABLE = L"<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">";

class Characteristics : public ::testing::Test {
protected:
    traytest::RecordingAgent agent;
    tray::CCharacteristics table{agent, SHORT_LOCK_MS};
};

// Bits are read from the right: the last character is entry 0. So "101" shows entries 0 and 2, and
// "11110" keeps only its last three characters, "110", which shows entries 1 and 2.
TEST_F(Characteristics, TheTableShowsTheSetBitsReadFromTheEnd) {
    traytest::TrayLogLines log;
    ASSERT_TRUE(table.Fill(catalogue(3, {{L"Zero", L"d0", 0, L"k0"}, {L"One", L"d1", 1, L"k1"}, {L"Two", L"d2", 2, L"k2"}})));
    struct Case {
        const wchar_t* bits;
        std::wstring rows;
    };
    for (const Case& c : {Case{L"101", row(1, L"d0", L"Zero") + row(3, L"d2", L"Two")},
                          Case{L"010", row(2, L"d1", L"One")},
                          Case{L"1", row(1, L"d0", L"Zero")},               // shorter: logged, read for its length
                          Case{L"11110", row(2, L"d1", L"One") + row(3, L"d2", L"Two")},  // longer: its leading extra ignored
                          Case{L"", L""}}) {
        SCOPED_TRACE(c.bits);
        // Starting from "before" shows that BuildTableHtml appends to the string rather than
        // replacing it.
        std::wstring out = L"before";
        table.BuildTableHtml(c.bits, out);
        EXPECT_EQ(out, L"before" + TABLE + c.rows + L"</table>");
    }
    // Expected word for word, once for "1" and once for the empty string, the two bit strings
    // shorter than the count of 3.
    const std::string shortLine = "Characteristics number is smaller then global number of characteristics.";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{shortLine, shortLine}));
}

// Entry 1 and the padded entry 2 both have empty names, so only the first entry gets a row even
// though all three bits are set.
TEST_F(Characteristics, NamesAreMarkupDescriptionsAreEscapedEmptyNamesHaveNoRow) {
    ASSERT_TRUE(table.Fill(catalogue(3, {{L"<b>Bold</b>", L"say \"hi\" & go", 0, L"k0"}, {L"", L"hidden", 0, L"k1"}})));
    std::wstring out;
    table.BuildTableHtml(L"111", out);
    EXPECT_EQ(out, TABLE + row(1, L"say &quot;hi&quot; &amp; go", L"<b>Bold</b>") + L"</table>");
}

TEST_F(Characteristics, LevelsPickTheirImageAndUnknownIndexesAreLogged) {
    traytest::TrayLogLines log;
    // These casts wrap to 0xFFFFFFFB and 0xFFFFFFFF, so the stored levels are very large unsigned
    // numbers.
    const std::uint32_t minusFive = static_cast<std::uint32_t>(-5);
    const std::uint32_t minusOne = static_cast<std::uint32_t>(-1);
    ASSERT_TRUE(table.Fill(catalogue(4, {{L"a", L"", 3, L""}, {L"b", L"", 7, L""}, {L"c", L"", minusFive, L""}, {L"d", L"", minusOne, L""}})));
    std::wstring out;
    {
        tray::SharedHold hold(table.lock());
        ASSERT_EQ(hold.status(), 0u);
        // Levels 3, 7 and the wrapped -5 all give status_4. The wrapped -1 gives status_0, and so
        // does index 4, which is past the count.
        for (auto [index, image] : {std::pair{0, L"status_4"}, std::pair{1, L"status_4"}, std::pair{2, L"status_4"},
                                    std::pair{3, L"status_0"}, std::pair{4, L"status_0"}}) {
            SCOPED_TRACE(index);
            // This shadows the outer string, so the outer one stays empty for the AppendRowHtml
            // check below.
            std::wstring out;
            table.AppendStatusImageHtml(out, index);
            EXPECT_EQ(out, L"<img src=\"" + std::wstring(image) + L".png\">");
        }
        EXPECT_EQ(table.GetName(-1), L"");
        EXPECT_EQ(table.GetValue(4), -1);
        table.AppendRowHtml(out, 9);
    }
    EXPECT_EQ(out, L"");
    // One line for each bad index: 4 for the image, -1 for GetName, 4 for GetValue and 9 for
    // AppendRowHtml.
    EXPECT_EQ(log.lines(), std::vector<std::string>(4, "Invalid characteristics index."));
}

TEST_F(Characteristics, TheCatalogueIsReplacedWholeAndCutToItsCount) {
    // The count of 2 cuts off the third entry, so its key "kc" is not found.
    ASSERT_TRUE(table.Fill(catalogue(2, {{L"a", L"da", 1, L"ka"}, {L"b", L"db", 2, L"kb"}, {L"c", L"dc", 3, L"kc"}})));
    {
        tray::SharedHold hold(table.lock());
        ASSERT_EQ(hold.status(), 0u);
        EXPECT_EQ(table.GetCount(), 2);
        EXPECT_EQ(table.FindByKey(L"kb"), 1);
        EXPECT_EQ(table.FindByKey(L"kc"), -1);
        EXPECT_EQ(table.GetKey(0), L"ka");
        EXPECT_EQ(table.GetDescription(1), L"db");
    }
    EXPECT_TRUE(table.IsReceived());

    // Refused counts leave the catalogue as it was.
    EXPECT_FALSE(table.Fill(catalogue(0, {})));
    EXPECT_FALSE(table.Fill(catalogue(tray::CCharacteristics::MAX_COUNT + 1, {})));
    // One entry against a count of 3 pads entries 1 and 2 with empty names. The old keys are gone,
    // because the catalogue is replaced whole.
    ASSERT_TRUE(table.Fill(catalogue(3, {{L"x", L"", 0, L"kx"}})));
    tray::SharedHold hold(table.lock());
    ASSERT_EQ(hold.status(), 0u);
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.GetName(0), L"x");
    EXPECT_EQ(table.GetName(2), L"");
    EXPECT_EQ(table.FindByKey(L"ka"), -1);
}

TEST_F(Characteristics, RequestsAreRetriedOnTheTimerAtMostSevenTimes) {
    // 1 is not the registered state, so nothing is sent.
    agent.registrationState = 1;
    table.RequestFromAgent();
    EXPECT_TRUE(agent.requests().empty());
    agent.registrationState = tray::REGISTERED_WITH_AGENT;

    // A failed send is not counted.
    agent.sendsSucceed = false;
    table.RequestFromAgent();
    EXPECT_EQ(table.GetTries(), 0u);
    EXPECT_FALSE(table.IsRequested());
    agent.sendsSucceed = true;

    table.RequestFromAgent();
    EXPECT_EQ(table.GetTries(), 1u);
    // Each retry comes on the sixth tick after the last request.
    for (std::uint32_t tries = 2; tries <= 7; ++tries) {
        for (int tick = 0; tick < 5; ++tick) table.OnTimerTick();
        EXPECT_EQ(table.GetTries(), tries - 1);
        table.OnTimerTick();
        EXPECT_EQ(table.GetTries(), tries);
    }
    for (int tick = 0; tick < 20; ++tick) table.OnTimerTick();
    // The agent records the failed send too, though it is not counted as a try. Six timer retries
    // follow the first counted request.
    EXPECT_EQ(agent.requests().size(), 8u);  // the failed one and seven
    table.ResetRequest();
    EXPECT_FALSE(table.IsRequested());
    // After ResetRequest, the next call sends again without waiting for the timer.
    table.RequestFromAgent();
    EXPECT_EQ(agent.requests().size(), 9u);
    EXPECT_EQ(agent.requests().back(), tray::RequestKind::Characteristics);

    // A catalogue that arrives stops the retries.
    ASSERT_TRUE(table.Fill(catalogue(1, {{L"a", L"", 0, L""}})));
    for (int tick = 0; tick < 20; ++tick) table.OnTimerTick();
    EXPECT_EQ(agent.requests().size(), 9u);
}

TEST_F(Characteristics, AFailedRequestIsLogged) {
    traytest::TrayLogLines log;
    agent.sendsSucceed = false;
    table.RequestFromAgent();
    // Matched word for word, including its line prefix.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Line=194. CCharacteristics failed to send RequestInfoCmd to the agent."});
}

TEST_F(Characteristics, ATableLockedElsewhereAppendsNothingAndStoresNothing) {
    ASSERT_TRUE(table.Fill(catalogue(1, {{L"a", L"", 0, L""}})));
    traytest::HeldLock other(table.lock(), traytest::HeldLock::Mode::Shared);
    ASSERT_EQ(other.status(), 0u);
    // While another thread holds the shared lock, Fill cannot get the exclusive lock and returns
    // false. The one-row catalogue stays as it was.
    EXPECT_FALSE(table.Fill(catalogue(2, {})));  // a reader holds it: no writer gets in
    std::wstring out = L"x";
    table.BuildTableHtml(L"1", out);  // readers still do
    EXPECT_EQ(out, L"x" + TABLE + row(1, L"", L"a") + L"</table>");
}

}  // namespace
