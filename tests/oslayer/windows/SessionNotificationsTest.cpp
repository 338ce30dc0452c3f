/*
 * Checks the emulated session-notification library and the screen metrics against a machine
 * configured per test. The first test loads wtsapi32.dll, looks up its register and unregister
 * entry points, and injects a session event. It then pumps the queue so that only the registered
 * RecordedWindow records WM_WTSSESSION_CHANGE. Other tests cover injected registration failures, a
 * destroyed window dropping out, and a configuration without the library. The screen test writes a
 * width and height into the machine config and reads them back through GetSystemMetrics and the
 * work area.
 */
#include <gtest/gtest.h>

#include "machine-core/MachineConfig.h"
#include "oslayer/windows/RecordedWindow.h"
#include "os/Errors.h"
#include "os/Modules.h"
#include "os/Resources.h"
#include "os/Windows.h"
#include "os/WindowsTesting.h"
#include "support/TemporaryMachine.h"

namespace {

using windowtests::pumpWaitingMessages;
using windowtests::RecordedWindow;

using RegisterFunction = os::BOOL (*)(os::HWND, os::DWORD);
using UnregisterFunction = os::BOOL (*)(os::HWND);

// A machine whose machine.conf says what the test changes of the default.
struct ConfiguredMachine {
    // folder is built before this body runs, so its root exists when machine.conf is written
    // there; any call made after construction sees the written config.
    explicit ConfiguredMachine(const os::detail::MachineConfig& config) {
        os::detail::writeMachineConfig(folder.root(), config);
    }
    // The only member, so the configured machine lasts exactly as long as the ConfiguredMachine
    // local that holds it.
    testsupport::TemporaryMachine folder;
};

TEST(SessionNotifications, ARegisteredWindowHearsOfSessionEventsThroughTheLibrary) {
    // An unchanged default config keeps the library loadable, in contrast to the test that sets
    // sessionNotifications to false.
    ConfiguredMachine machine(os::detail::MachineConfig{});
    const os::HMODULE library = os::LoadLibraryW(L"wtsapi32.dll");
    ASSERT_NE(library, nullptr);
    // GetProcAddress hands back an untyped pointer; it is cast to RegisterFunction, the (HWND,
    // DWORD) returning BOOL form.
    auto registerWindow = reinterpret_cast<RegisterFunction>(os::GetProcAddress(library, "WTSRegisterSessionNotification"));
    auto unregisterWindow =
        reinterpret_cast<UnregisterFunction>(os::GetProcAddress(library, "WTSUnRegisterSessionNotification"));
    ASSERT_NE(registerWindow, nullptr);
    ASSERT_NE(unregisterWindow, nullptr);
    // WTSQuerySessionInformationW is not provided here; the failed lookup returns null and leaves
    // ERROR_PROC_NOT_FOUND as the last error, which the next line reads.
    EXPECT_EQ(os::GetProcAddress(library, "WTSQuerySessionInformationW"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_PROC_NOT_FOUND);

    // bystander is never registered, which shows that a session event goes only to registered
    // windows and is not broadcast.
    RecordedWindow registered, bystander;
    ASSERT_TRUE(registerWindow(registered.handle(), os::NOTIFY_FOR_THIS_SESSION));
    // The return value is the number of windows the event was queued for, here 1; the window
    // records nothing until the queue is pumped.
    EXPECT_EQ(os::deliverSessionEvent(os::WTS_SESSION_LOGON, 1), 1);
    pumpWaitingMessages();
    ASSERT_EQ(registered.count(os::WM_WTSSESSION_CHANGE), 1);
    EXPECT_EQ(bystander.count(os::WM_WTSSESSION_CHANGE), 0);
    // wParam carries the event code and lParam the session number that was passed to
    // deliverSessionEvent.
    for (const windowtests::Received& r : registered.received()) {
        if (r.message != os::WM_WTSSESSION_CHANGE) continue;
        EXPECT_EQ(r.wParam, os::WTS_SESSION_LOGON);
        EXPECT_EQ(r.lParam, 1);
    }
    EXPECT_TRUE(unregisterWindow(registered.handle()));
    // Once unregistered, the window no longer counts, so the lock event is queued for no window.
    EXPECT_EQ(os::deliverSessionEvent(os::WTS_SESSION_LOCK, 1), 0);
    EXPECT_TRUE(os::FreeLibrary(library));
}

// failNextSessionRegistrations(2) is used up one call at a time: calls one and two fail with
// RPC_S_SERVER_UNAVAILABLE, and call three succeeds.
TEST(SessionNotifications, ARegistrationCanFailAndBeRetried) {
    RecordedWindow window;
    os::failNextSessionRegistrations(2);
    EXPECT_FALSE(os::WTSRegisterSessionNotification(window.handle(), os::NOTIFY_FOR_THIS_SESSION));
    EXPECT_EQ(os::GetLastError(), os::RPC_S_SERVER_UNAVAILABLE);
    EXPECT_FALSE(os::WTSRegisterSessionNotification(window.handle(), os::NOTIFY_FOR_THIS_SESSION));
    EXPECT_TRUE(os::WTSRegisterSessionNotification(window.handle(), os::NOTIFY_FOR_THIS_SESSION));
    // A flags value the layer refuses fails with ERROR_INVALID_PARAMETER, even for a window that
    // is already registered.
    EXPECT_FALSE(os::WTSRegisterSessionNotification(window.handle(), 7));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

TEST(SessionNotifications, AWindowThatEndsIsNoLongerRegistered) {
    // Allocated on the heap so the window can end mid-test while its handle is kept in gone.
    auto* window = new RecordedWindow;
    ASSERT_TRUE(os::WTSRegisterSessionNotification(window->handle(), os::NOTIFY_FOR_THIS_SESSION));
    const os::HWND gone = window->handle();
    delete window;
    // Ending the window dropped its registration, so the logoff event is queued for no window.
    EXPECT_EQ(os::deliverSessionEvent(os::WTS_SESSION_LOGOFF, 1), 0);
    EXPECT_FALSE(os::WTSRegisterSessionNotification(gone, os::NOTIFY_FOR_THIS_SESSION));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_WINDOW_HANDLE);
}

TEST(SessionNotifications, AMachineWithoutTheLibraryRefusesToLoadIt) {
    os::detail::MachineConfig config;
    // With sessionNotifications off, LoadLibraryW fails and sets ERROR_MOD_NOT_FOUND.
    config.sessionNotifications = false;
    ConfiguredMachine machine(config);
    EXPECT_EQ(os::LoadLibraryW(L"wtsapi32.dll"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_MOD_NOT_FOUND);
}

TEST(Screen, ComesFromTheMachine) {
    struct Case {
        const char* name;
        os::DWORD width, height;
    } cases[] = {{"the default", 1280, 800}, {"a small screen", 1024, 768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::detail::MachineConfig config;
        config.screenWidth = c.width;
        config.screenHeight = c.height;
        // Each case writes its own machine inside the loop, and that machine goes away before the
        // next case writes one.
        ConfiguredMachine machine(config);
        EXPECT_EQ(os::GetSystemMetrics(os::SM_CXSCREEN), static_cast<int>(c.width));
        EXPECT_EQ(os::GetSystemMetrics(os::SM_CYSCREEN), static_cast<int>(c.height));
        os::RECT area{};
        ASSERT_TRUE(os::SystemParametersInfoW(os::SPI_GETWORKAREA, 0, &area, 0));
        EXPECT_EQ(area.left, 0);
        EXPECT_EQ(area.top, 0);
        EXPECT_EQ(area.right, static_cast<os::LONG>(c.width));
        // The work area is the whole screen less TASKBAR_HEIGHT at the bottom; for the default
        // case its bottom is 800 minus TASKBAR_HEIGHT.
        EXPECT_EQ(area.bottom, static_cast<os::LONG>(c.height) - os::TASKBAR_HEIGHT);
    }
    // These checks run after the loop, outside any ConfiguredMachine. Icon sizes are fixed at 32
    // and 16, and an index the layer does not know gives 0.
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CXICON), 32);
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CYSMICON), 16);
    EXPECT_EQ(os::GetSystemMetrics(999), 0);
    // An action other than SPI_GETWORKAREA, here with a null buffer, is refused with
    // ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(os::SystemParametersInfoW(0x0029, 0, nullptr, 0));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

}  // namespace
