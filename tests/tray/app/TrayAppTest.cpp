#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "tray/foundation/SampleTexts.h"
#include "tray/models/TrayLogLines.h"
#include "app/TrayApp.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Resources.h"
#include "os/WindowResources.h"
#include "os/Wnd.h"
#include "support/TemporaryMachine.h"

namespace {

// The icon's size as loaded, or -1 with the load's error.
struct LoadedIcon {
    int width = -1, height = -1;
    os::DWORD error = 0;
};
LoadedIcon describe(os::HICON handle) {
    LoadedIcon out;
    os::UniqueIcon icon(handle);
    if (!icon) {
        out.error = os::GetLastError();
        return out;
    }
    os::IconSnapshot snapshot;
    if (os::describeIcon(icon.get(), snapshot)) {
        out.width = snapshot.imageWidth;
        out.height = snapshot.imageHeight;
    }
    return out;
}

class TrayAppTest : public ::testing::Test {
protected:
    testsupport::TemporaryMachine machine;
    tray::CTrayApp app;
};

TEST_F(TrayAppTest, IsTheProcesssApplicationObjectWithTheMembersInTheirStartingState) {
    EXPECT_EQ(os::AfxGetApp(), &app);
    EXPECT_EQ(app.agentState.load(), 0);
    EXPECT_EQ(app.restartWaitCounter, -1);
    EXPECT_TRUE(app.useServiceControlManager);
    EXPECT_FALSE(app.restartRequested.load());
    EXPECT_EQ(app.updateInProgress.load(), 0u);
    EXPECT_EQ(app.updateTicks.load(), 0u);
    EXPECT_EQ(app.registrationRetryTicks, 0);
    EXPECT_EQ(app.openMessage, 0u);
    EXPECT_EQ(app.submitForSupportMessage, 0u);
    EXPECT_FALSE(app.agentServiceControl.canControl);
    EXPECT_FALSE(app.agentServiceControl.manager);
    EXPECT_EQ(app.controlCenter, nullptr);
    EXPECT_EQ(app.rebootDialog, nullptr);
    EXPECT_EQ(app.removalInProgressDialog, nullptr);
    EXPECT_EQ(app.shutdownDetectedDialog, nullptr);
    EXPECT_EQ(app.updateProgressDialog, nullptr);
    EXPECT_EQ(app.updateCheckDialog, nullptr);
    EXPECT_EQ(app.supportSubmissionDialog, nullptr);
    EXPECT_FALSE(app.sharedResources);
    EXPECT_FALSE(app.reportableEvents);
    EXPECT_TRUE(app.supportedLanguages.empty());
    EXPECT_EQ(app.tickWrapCount, 0u);
}

// The product's own shared library: the enabled and disabled icons in the system's two sizes.
TEST_F(TrayAppTest, LoadsTheIconsOfTheSharedLibraryInTheLargeAndSmallSizes) {
    app.sharedResources.reset(os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str()));
    ASSERT_TRUE(app.sharedResources) << os::GetLastError();
    struct Row {
        const char* what;
        os::HICON icon;
        int size;
    };
    const Row rows[] = {
        {"large enabled", app.LoadLargeIcon(150), 32},
        {"small enabled", app.LoadSmallIcon(150), 16},
        {"small disabled", app.LoadSmallIcon(151), 16},
        {"small activity frame", app.LoadSmallIcon(304), 16},
    };
    for (const Row& row : rows) {
        const LoadedIcon loaded = describe(row.icon);
        EXPECT_EQ(loaded.width, row.size) << row.what << ": error " << loaded.error;
        EXPECT_EQ(loaded.height, row.size) << row.what;
    }
    const LoadedIcon missing = describe(app.LoadSmallIcon(999));
    EXPECT_EQ(missing.width, -1);
    EXPECT_EQ(missing.error, 1814u);  // ERROR_RESOURCE_NAME_NOT_FOUND
}

TEST_F(TrayAppTest, LoadsNoIconWhileTheSharedLibraryIsNotLoaded) {
    EXPECT_EQ(app.LoadLargeIcon(150), nullptr);
    EXPECT_EQ(app.LoadSmallIcon(150), nullptr);
}

// Without the hidden frame nobody would free the address's copy: nothing is posted.
TEST_F(TrayAppTest, AnAddressToOpenNeedsTheMainWindow) {
    EXPECT_FALSE(app.PostOpenUrl(L"https://example.com/"));
    os::CWnd gone;
    ASSERT_TRUE(gone.CreateEx(0, nullptr, L"frame", os::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    app.m_pMainWnd = &gone;
    gone.DestroyWindow();
    app.m_pMainWnd = &gone;
    EXPECT_FALSE(app.PostOpenUrl(L"https://example.com/"));
    app.m_pMainWnd = nullptr;
}

// The Windows path a loaded library was found at, in upper case; empty for none.
std::wstring loadedFrom(os::HMODULE library) {
    if (library == nullptr) return std::wstring();
    wchar_t path[os::MAX_PATH] = {};
    const os::DWORD length = os::GetModuleFileNameW(library, path, os::MAX_PATH);
    std::wstring found(path, length);
    for (wchar_t& c : found) c = static_cast<wchar_t>(std::towupper(c));
    return found;
}

// The application in a machine with its daemon and the product's data folder, as the shut-down needs.
class TrayAppShutDownTest : public ::testing::Test {
protected:
    traytest::TrayLogLines log;
    testsupport::TestMachine& machine = log.machine();
    tray::CTrayApp app;
};

// The pages' scripting library: from the program folder, else from the system folder, else not at
// all (which the start-up does not mind); the shut-down lets it go.
TEST_F(TrayAppShutDownTest, TakesTheScriptingLibraryFromTheProgramFolderElseFromTheSystemFolder) {
    const struct {
        const char* what;
        const char* addedLibrary;  // the library this step puts into the machine, if any
        const wchar_t* programFolder;
        const wchar_t* loadedFrom;  // empty: none loaded
    } steps[] = {
        {"in neither place", nullptr, L"C:\\Product", L""},
        {"in the program folder", "drive_c/Product/JScript.dll", L"C:\\Product", L"C:\\PRODUCT\\JSCRIPT.DLL"},
        {"in both places", "drive_c/WINDOWS/system32/JScript.dll", L"C:\\Product", L"C:\\PRODUCT\\JSCRIPT.DLL"},
        {"only in the system folder", nullptr, L"C:\\Elsewhere", L"C:\\WINDOWS\\SYSTEM32\\JSCRIPT.DLL"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.addedLibrary != nullptr) machine.createFolder(step.addedLibrary);
        app.programFolder = step.programFolder;
        app.LoadScriptingLibrary();
        EXPECT_EQ(loadedFrom(app.scriptingLibrary.get()), step.loadedFrom);
    }

    const os::HMODULE loaded = app.scriptingLibrary.get();
    app.ExitInstance();
    EXPECT_FALSE(app.scriptingLibrary);
    EXPECT_EQ(loadedFrom(loaded), L"") << "the library was let go";
}

}  // namespace
