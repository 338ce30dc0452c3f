/*
 * Checks the details markup built for a process item by CProcessArray and for an allowed item by
 * TrusteeItem. The expected strings are put together from the same message texts, escaping and URL
 * helpers that the code under test uses. The process array draws its characteristics table from
 * the fixture's CCharacteristics, which SetUp fills with two named entries.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "models/CProcessArray.h"
#include "foundation/HtmlMarkup.h"
#include "models/ListMessageIds.h"
#include "tray/models/RecordingAgent.h"
#include "foundation/TextShapes.h"
#include "models/TrusteeItem.h"
#include "tray/foundation/SampleTexts.h"
#include "foundation/TrayTexts.h"
#include "foundation/UrlEncoding.h"

namespace {

// Builds the expected clickable span. Its target comes from the unescaped name, and the title and
// text are passed in already escaped.
std::wstring linkOf(const std::wstring& name, const std::wstring& escapedTitle, const std::wstring& escapedName) {
    return L"<span style=\"cursor:pointer; text-decoration: underline;\" id=\"mirel_custom_link\" customHRef=" +
           tray::formatUrlWithEncodedText(name) + L" title=\"" + escapedTitle + L"\">" + escapedName + L"</span>";
}

std::wstring heading() { return tray::loadMessageText(tray::MSG_DETAILS_HEADING); }

class ProcessDetails : public ::testing::Test {
protected:
    void SetUp() override {
        // Two named entries, so the bits "10" give a single row, for "Hides" (entry 1, read from
        // the right).
        vq::ConfigDataMsgStruct catalogue;
        catalogue.characteristicCount = 2;
        catalogue.elements.resize(2);
        catalogue.elements[0].text1 = L"Hooks keys";
        catalogue.elements[1].text1 = L"Hides";
        ASSERT_TRUE(characteristics.Fill(catalogue));
    }
    // Takes the list's exclusive lock as the user-interface thread would. The "stale" start shows
    // that BuildDetailsHtml replaces the string's contents.
    std::wstring details(const tray::ProcessItem& item) {
        std::wstring out = L"stale";
        tray::ExclusiveHold hold(processes.lock());
        EXPECT_EQ(hold.status(), 0u);
        processes.BuildDetailsHtml(item, out);
        return out;
    }
    std::wstring table(const wchar_t* bits) {
        std::wstring out;
        characteristics.BuildTableHtml(bits, out);
        return out;
    }

    traytest::SampleTexts texts;
    traytest::RecordingAgent agent;
    // Declared before processes, which takes a reference to it. Members are built in declaration
    // order, so this one exists first.
    tray::CCharacteristics characteristics{agent};
    tray::CProcessArray processes{agent, characteristics};
};

TEST_F(ProcessDetails, AreEmptyUntilTheListIsReceived) {
    tray::ProcessItem item;
    item.name = L"a.exe";
    // Before EndOfList the list counts as not received, and the details are empty.
    EXPECT_EQ(details(item), L"");
}

TEST_F(ProcessDetails, ShowTheDisplayNameAndPathEscapedWithTheirLines) {
    ASSERT_TRUE(processes.EndOfList(nullptr));
    // The 130-character directory makes the path long enough to go through breakLongText in the
    // expected title.
    const std::wstring longPath = L"c:\\" + std::wstring(130, L'd') + L"\\<x>.exe";
    struct Case {
        const char* name;
        std::wstring alternatePath;
        std::wstring alternateName;
        bool isProtected, allowed, flagged;
        std::wstring shownName;
        std::wstring shownPath;
        std::wstring lines;
    };
    const std::wstring allowedLine = tray::loadMessageText(tray::MSG_PROCESS_ALLOWED) + L"<br>";
    const std::wstring flaggedLine = tray::loadMessageText(tray::MSG_PROCESS_FLAGGED) + L"<br>";
    const std::wstring protectedLine = tray::loadMessageText(tray::MSG_PROCESS_PROTECTED) + L"<br>";
    // When an alternate path and name are set, they replace the item's own. The protected line is
    // shown alone even when the item is also allowed and flagged, and allowed and flagged give one
    // line each.
    for (const Case& c : {Case{"own path", L"", L"", false, false, false, L"a&b.exe", L"c:\\apps\\a&b.exe", L""},
                          Case{"alternate", longPath, L"<x>.exe", false, true, true, L"<x>.exe", longPath, allowedLine + flaggedLine},
                          Case{"protected", L"", L"", true, true, true, L"a&b.exe", L"c:\\apps\\a&b.exe", protectedLine},
                          Case{"flagged", L"", L"", false, false, true, L"a&b.exe", L"c:\\apps\\a&b.exe", flaggedLine}}) {
        SCOPED_TRACE(c.name);
        tray::ProcessItem item;
        item.name = L"a&b.exe";
        item.path = L"c:\\apps\\a&b.exe";
        item.alternatePath = c.alternatePath;
        item.alternateName = c.alternateName;
        item.isProtected = c.isProtected;
        item.allowed = c.allowed;
        item.flagged = c.flagged;
        item.companyName = L"Maker & Sons";
        item.characteristicsBits = L"10";
        const std::wstring expected =
            heading() + L"<span class=\"collapsed\">mirel_custom_link</span>" +
            linkOf(c.shownName, tray::escapeHtml(tray::breakLongText(c.shownPath), false), tray::escapeHtml(c.shownName, false)) + L"<br>-" +
            tray::formatMessageText(tray::MSG_COMPANY_LINE, {tray::escapeHtml(tray::formatMessageText(0x7014A, {L"Maker & Sons"}), false)}) +
            L"<br>" + c.lines + table(L"10");
        EXPECT_EQ(details(item), expected);
    }
}

TEST(AllowedItemDetails, AreAPaddedBlockWithTheItemsLink) {
    traytest::SampleTexts texts;
    tray::TrusteeItem item;
    item.name = L"it's.exe";
    item.path = L"c:\\x\\it's.exe";
    std::wstring out = L"stale";
    item.BuildDetailsHtml(out);
    // The title escapes the colon, backslashes and apostrophe as numeric entities, while the name
    // escapes only its apostrophe. No collapsed span comes before the link here.
    EXPECT_EQ(out, L"<div style=\"padding:6px;\">" + heading() +
                       linkOf(L"it's.exe", L"c&#58;&#92;x&#92;it&#39;s.exe", L"it&#39;s.exe") + L"</div>");
}

}  // namespace
