// Web links the frame opens for the pages: the browser the machine registers for http, the browser
// in the program files folder when that fails, the box when both fail, and addresses that are no web
// addresses refused. The machine's browser hands what it got to the desktop, which lists it.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <string>

#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "tray/dialogs/TrustedAlertsTesting.h"
#include "os/Registry.h"
#include "support/OutsideViewers.h"

namespace {

using trustedtest::Json;
using trustedtest::TrustedAlertsFixture;
using testsupport::waitUntil;

const std::string FALLBACK_BROWSER = "drive_c/Program Files/Internet Explorer/iexplore.exe";

class FrameOpenUrlTest : public TrustedAlertsFixture {
protected:
    void open(const std::wstring& address) {
        alerts.OnOpenUrl(reinterpret_cast<os::LPARAM>(new std::wstring(address)));
    }
    Json links() { return desktopState()["links"]; }
    // The urls the desktop lists once `count` have come.
    Json waitForLinks(std::size_t count) {
        Json shown;
        waitUntil([&] { return (shown = links()).size() >= count; });
        Json urls = Json::array();
        for (const Json& link : shown) urls.push_back(link["url"]);
        return urls;
    }
    static void linkFallbackBrowser() {
        const std::filesystem::path place = std::filesystem::path(trustedtest::machineRoot()) / FALLBACK_BROWSER;
        std::filesystem::create_directories(place.parent_path());
        std::filesystem::create_symlink(BROWSER_PROGRAM, place);
    }
    static void unregisterBrowser() {
        ASSERT_EQ(os::RegDeleteKeyW(os::HKEY_CLASSES_ROOT, L"http\\shell\\open\\command"), 0);
    }
};

// The address arrives whole, as one argument, however it is built.
TEST_F(FrameOpenUrlTest, AWebAddressOpensInTheRegisteredBrowser) {
    testsupport::installOutsideViewers(trustedtest::machineRoot());
    open(L"https://support.example.com/ask?topic=scan&lang=en#form");
    open(L"HTTP://example.com/");
    // Each address starts a browser of its own; which reaches the desktop first is theirs to say.
    std::vector<std::string> shown = waitForLinks(2);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"HTTP://example.com/", "https://support.example.com/ask?topic=scan&lang=en#form"}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FrameOpenUrlTest, WithoutARegisteredBrowserTheOneInTheProgramFilesFolderOpensIt) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"nothing registered", [] {}},
        {"the registered browser is gone",
         [] {
             testsupport::installOutsideViewers(trustedtest::machineRoot());
             std::filesystem::remove(std::filesystem::path(trustedtest::machineRoot()) /
                                     "drive_c/Program Files/Web Browser/browser.exe");
         }},
    };
    linkFallbackBrowser();
    std::size_t opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        open(L"https://example.com/" + std::to_wstring(opened));
        ++opened;
        const Json urls = waitForLinks(opened);
        ASSERT_EQ(urls.size(), opened);
        EXPECT_EQ(urls.back(), "https://example.com/" + std::to_string(opened - 1));
    }
}

TEST_F(FrameOpenUrlTest, WithNoBrowserAtAllTheUserIsToldInABox) {
    traytest::DesktopBoxAnswerer answerer(trustedtest::machineRoot());
    open(L"https://example.com/");
    const Json box = answerer.box();
    EXPECT_EQ(box["text"], "KWZ TPN could not open your web browser.");
    EXPECT_EQ(box["caption"], "KWZ TPN");
    EXPECT_EQ(box["icon"], "error");
    EXPECT_EQ(links(), Json::array());
}

// Only web pages: nothing else starts a program or opens a file, and the refusal is logged.
TEST_F(FrameOpenUrlTest, AnAddressThatIsNoWebAddressIsRefusedWithALogLine) {
    testsupport::installOutsideViewers(trustedtest::machineRoot());
    const wchar_t* refused[] = {
        L"file:///C:/Windows/system32/calc.exe",
        L"C:\\Windows\\system32\\calc.exe",
        L"javascript:alert(1)",
        L"https://example.com/\" --new-window file:///C:/",
        L"https://example.com/a b",
    };
    for (const wchar_t* address : refused) open(address);
    alerts.OnOpenUrl(0);  // no address at all: nothing
    open(L"https://example.com/after");
    EXPECT_EQ(waitForLinks(1), (Json{"https://example.com/after"}));
    EXPECT_EQ(log.lines(), std::vector<std::string>(std::size(refused),
                                                    "Line=1745. An address that is not an http or https address was not opened."));
    EXPECT_EQ(boxes(), Json::array());
}

}  // namespace
