/*
 * Checks the application state's version texts, its uptime across wraps of the millisecond tick,
 * and where the user name comes from.
 */
#include "foundation/TrayAppState.h"

#include <gtest/gtest.h>


#include "tray/foundation/SampleTexts.h"
#include "os/Accounts.h"
#include "os/System.h"
#include "platform/ProductVersion.h"

namespace {

TEST(TrayAppState, TheVersionTextNamesTheBuildNumber) {
    struct Case {
        const wchar_t* version;
        const wchar_t* build;
    };
    // A text without a dot, or ending in one, comes back whole.
    for (const Case& c : {Case{L"9.0.0.979", L"979"}, Case{L"9", L"9"}, Case{L"9.", L"9."}, Case{L"", L""}}) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(tray::buildNumberOf(c.version), c.build);
    }
    traytest::SampleTexts texts;
    tray::TrayAppState state;
    EXPECT_EQ(state.GetProductVersionText(), L"Build " + tray::buildNumberOf(vq::getProductVersionText()));
    EXPECT_EQ(state.GetAppTitle(), L"KWZ TPN");
}

TEST(TrayAppState, UptimeCountsTheWrapsOfTheTick) {
    tray::TrayAppState state;
    // 4294967000 ms is 4294967 s; the later tick of 500 is smaller, so one wrap is counted and
    // (2^32 + 500) / 1000 still gives 4294967.
    os::setTickCountSource([] { return os::DWORD{4294967000u}; });
    EXPECT_EQ(state.GetUptimeSeconds(), 4294967u);
    os::setTickCountSource([] { return os::DWORD{500}; });
    EXPECT_EQ(state.GetUptimeSeconds(), 4294967u);
    EXPECT_EQ(state.tickWrapCount, 1u);
    // Clears the fixed tick so later tests do not read it.
    os::setTickCountSource(nullptr);
}

TEST(TrayAppState, TheUserNameIsTheAccountsNotTheEnvironments) {
    os::SetEnvironmentVariableW(L"USERNAME", L"Mallory");
    tray::TrayAppState state;
    ASSERT_TRUE(state.GetUserName());
    wchar_t account[128];
    os::DWORD size = 128;
    ASSERT_TRUE(os::GetUserNameW(account, &size));
    // The size GetUserNameW returns counts the terminating null, hence size - 1.
    EXPECT_EQ(state.userName, std::wstring(account, size - 1));
    EXPECT_NE(state.userName, L"Mallory");
}

}  // namespace
