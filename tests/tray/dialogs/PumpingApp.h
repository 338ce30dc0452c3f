#pragma once
// The application object of the dialog tests: its loop serves as their pump, and the program's
// shut-down is not theirs.
#include "app/TrayApp.h"
#include "os/Windows.h"

namespace traytest {

struct PumpingApp : tray::CTrayApp {
    int ExitInstance() override { return os::CWinApp::ExitInstance(); }

    // Runs the thread's loop over everything queued now and whatever that queues.
    void runQueued() {
        os::PostQuitMessage(0);
        Run();
    }
};

}  // namespace traytest
