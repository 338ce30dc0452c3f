#pragma once
// The watcher installed and started as the machine's service, serving its pipe: the tray reads the
// agent's state, starts it and writes its settings and event logs through it.
#include <gtest/gtest.h>

#include <string>

#include "Kernel/WatcherPipe.h"
#include "os/Services.h"
#include "support/ServiceTesting.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace traytests {

inline void startWatcherService(const testsupport::TestMachine& machine) {
    const std::wstring imagePath = testsupport::quotedImagePath(
        testsupport::installServiceProgram(machine, "KWZTPNWatcher", WATCHER_PROGRAM));
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle service(os::CreateServiceW(
        manager.get(), vq::WatcherPipe::WATCHER_SERVICE_NAME, vq::WatcherPipe::WATCHER_SERVICE_NAME,
        os::SERVICE_ALL_ACCESS, os::SERVICE_WIN32_OWN_PROCESS, os::SERVICE_DEMAND_START, os::SERVICE_ERROR_NORMAL,
        imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service.get() != nullptr) << os::GetLastError();
    ASSERT_TRUE(os::StartServiceW(service.get(), 0, nullptr)) << os::GetLastError();
    ASSERT_TRUE(testsupport::waitForServiceState(service.get(), os::SERVICE_RUNNING));
    ASSERT_TRUE(testsupport::waitUntil([] { return vq::WatcherPipe::isWatcherRunning(); },
                                       [] { return std::string("the watcher's pipe does not answer"); }));
}

}  // namespace traytests
