/*
 * Checks LinkList, which takes a target and a label through add, returns 0 or a Windows error
 * code, and reports what it keeps through links() as a JSON array of url and label objects. Each
 * case uses a fresh list, so the size check after add shows whether a refused call left anything
 * behind.
 */
#include <gtest/gtest.h>

#include "LinkList.h"
#include "os/Errors.h"
#include "os/Text.h"

namespace {

using os::desktop::LinkList;
using Json = nlohmann::json;

TEST(LinkList, OnlyWebAddressesAndFilesOfTheMachineAreShown) {
    struct Case {
        const wchar_t* target;
        os::DWORD status;
    };
    const Case cases[] = {
        {L"https://support.example.com/kb?id=7#top", 0},
        {L"HTTP://example.com", 0},
        {L"C:\\Program Files\\KWZ TPN\\EN_US\\KWZTPN.chm", 0},
        {L"d:/help/guide.chm", 0},
        {L"\\\\?\\C:\\Help\\Product.chm", 0},
        {L"Z:\\etc\\passwd", os::ERROR_INVALID_PARAMETER},            // the host's own files
        {L"C:\\Help\\..\\..\\..\\etc\\passwd", os::ERROR_INVALID_PARAMETER},
        {L"C:\\Help\\.\\x.chm", os::ERROR_INVALID_PARAMETER},
        {L"C:\\", os::ERROR_INVALID_PARAMETER},
        {L"C:\\Help\\", os::ERROR_INVALID_PARAMETER},
        {L"help\\x.chm", os::ERROR_INVALID_PARAMETER},
        {L"\\\\server\\share\\x.chm", os::ERROR_INVALID_PARAMETER},
        {L"C:\\Help\\a|b.chm", os::ERROR_INVALID_PARAMETER},
        {L"file:///etc/passwd", os::ERROR_INVALID_PARAMETER},
        {L"javascript:alert(1)", os::ERROR_INVALID_PARAMETER},
        {L"https://", os::ERROR_INVALID_PARAMETER},
        {L"https:///path", os::ERROR_INVALID_PARAMETER},
        {L"https://example.com/a b", os::ERROR_INVALID_PARAMETER},
        {L"https://example.com/\"><script>", os::ERROR_INVALID_PARAMETER},
        {L"https://example.com/\nx", os::ERROR_INVALID_PARAMETER},
        {L"", os::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        LinkList links;
        // The target is printed as UTF-8 so that a failing case names itself.
        EXPECT_EQ(links.add(c.target, L""), c.status) << os::wideToUtf8(c.target);
        EXPECT_EQ(links.links().size(), c.status == 0 ? 1u : 0u) << os::wideToUtf8(c.target);
    }
}

TEST(LinkList, LabelsAndLengthsAreChecked) {
    LinkList links;
    EXPECT_EQ(links.add(L"https://example.com/", L"two\nlines"), os::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(links.add(L"https://example.com/", std::wstring(LinkList::MAX_LABEL_CHARACTERS + 1, L'x')),
              os::ERROR_INVALID_PARAMETER);
    // The prefix already takes characters, so this target is longer than MAX_TARGET_CHARACTERS in
    // total.
    EXPECT_EQ(links.add(L"https://example.com/" + std::wstring(LinkList::MAX_TARGET_CHARACTERS, L'a'), L""),
              os::ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(links.links().empty());
}

TEST(LinkList, ShowsTheNewestLastOnceEachAndForgetsTheOldestBeyondItsMaximum) {
    LinkList links;
    ASSERT_EQ(links.add(L"https://a.example/", L""), 0u);
    ASSERT_EQ(links.add(L"C:\\Help\\KWZTPN.chm", L"Help: KWZTPN.chm"), 0u);
    // Adding a target that is already listed moves it to the end with the new label instead of
    // adding a second entry, so three adds leave two links.
    ASSERT_EQ(links.add(L"https://a.example/", L"Again"), 0u);
    EXPECT_EQ(links.links(), (Json{{{"url", "C:\\Help\\KWZTPN.chm"}, {"label", "Help: KWZTPN.chm"}},
                                   {{"url", "https://a.example/"}, {"label", "Again"}}}));
    // MAX_LINKS further adds push out both earlier links. The oldest one kept is example.com/0,
    // and its empty label comes back as the url.
    for (std::size_t i = 0; i < LinkList::MAX_LINKS; ++i)
        ASSERT_EQ(links.add(L"https://example.com/" + std::to_wstring(i), L""), 0u);
    const Json shown = links.links();
    ASSERT_EQ(shown.size(), LinkList::MAX_LINKS);
    EXPECT_EQ(shown[0]["url"], "https://example.com/0");
    EXPECT_EQ(shown[0]["label"], "https://example.com/0");
}

}  // namespace
