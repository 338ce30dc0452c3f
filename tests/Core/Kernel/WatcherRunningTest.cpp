// Whether the watcher runs, as the tray program asks it: the service manager's word first, then the
// watcher's pipe. A test service stands in for the watcher service under its name.
#include <gtest/gtest.h>

#include "Kernel/WatcherPipe.h"
#include "Kernel/WatcherProtocol.h"
#include "os/Pipes.h"
#include "os/Services.h"
#include "os/Text.h"
#include "support/ServiceTesting.h"
#include "support/TestMachine.h"
#include "utility/ScopedHandle.h"

namespace {

using testsupport::ServiceHandle;
using testsupport::TestMachine;
using vq::WatcherPipe;

// Short enough for a quick suite; the pipe either has an instance ready or does not.
constexpr os::DWORD PIPE_WAIT_MS = 200;

class WatcherRunningTest : public ::testing::Test {
protected:
    WatcherRunningTest() : manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS)) {}

    // The test service as the watcher service, installed and not started.
    ServiceHandle installWatcher() {
        const std::wstring image =
            testsupport::quotedImagePath(testsupport::installTestService(machine, "KWZTPNWatcher"));
        return ServiceHandle(os::CreateServiceW(manager.get(), WatcherPipe::WATCHER_SERVICE_NAME, nullptr,
                                                os::SERVICE_ALL_ACCESS, os::SERVICE_WIN32_OWN_PROCESS,
                                                os::SERVICE_DEMAND_START, os::SERVICE_ERROR_NORMAL, image.c_str(),
                                                nullptr, nullptr, nullptr, nullptr, nullptr));
    }

    // An instance of the watcher's pipe, listening as the watcher's is between two requests.
    static vq::ScopedHandle servePipe() {
        return vq::ScopedHandle(os::CreateNamedPipeW(vq::watcher::PIPE_NAME,
                                                     os::PIPE_ACCESS_DUPLEX | os::FILE_FLAG_FIRST_PIPE_INSTANCE,
                                                     os::PIPE_TYPE_MESSAGE, 1, 0, 0, 5000, nullptr));
    }

    TestMachine machine;
    ServiceHandle manager;
};

TEST_F(WatcherRunningTest, ARunningServiceIsEnoughWithoutThePipe) {
    ASSERT_TRUE(manager.valid());
    ServiceHandle watcher = installWatcher();
    ASSERT_TRUE(watcher.valid());
    EXPECT_FALSE(WatcherPipe::isWatcherRunning(PIPE_WAIT_MS)) << "installed, not started";

    ASSERT_TRUE(os::StartServiceW(watcher.get(), 0, nullptr));
    ASSERT_TRUE(testsupport::waitForServiceState(watcher.get(), os::SERVICE_RUNNING));
    EXPECT_TRUE(WatcherPipe::isWatcherRunning(PIPE_WAIT_MS));

    os::SERVICE_STATUS status{};
    ASSERT_TRUE(os::ControlService(watcher.get(), os::SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(testsupport::waitForServiceState(watcher.get(), os::SERVICE_STOPPED));
    EXPECT_FALSE(WatcherPipe::isWatcherRunning(PIPE_WAIT_MS)) << "stopped";
}

TEST_F(WatcherRunningTest, WhenTheServiceDoesNotSayItRunsThePipeDecides) {
    ASSERT_TRUE(manager.valid());
    EXPECT_FALSE(WatcherPipe::isWatcherRunning(PIPE_WAIT_MS)) << "not installed, no pipe";
    {
        vq::ScopedHandle pipe = servePipe();
        ASSERT_TRUE(pipe.valid());
        EXPECT_TRUE(WatcherPipe::isWatcherRunning(PIPE_WAIT_MS)) << "not installed, pipe ready";
    }
    ServiceHandle watcher = installWatcher();
    ASSERT_TRUE(watcher.valid());
    vq::ScopedHandle pipe = servePipe();
    ASSERT_TRUE(pipe.valid());
    EXPECT_TRUE(WatcherPipe::isWatcherRunning(PIPE_WAIT_MS)) << "stopped, pipe ready";
}

}  // namespace
