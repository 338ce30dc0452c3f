// The tray program: its one application object runs it all. The object lives in main rather than
// among the static objects: its lists and queues take the layer's locks as they go, and the layer's
// per-thread lock records end with the main thread, before static objects are destroyed.
#include "TrayApp.h"
#include "os/WinApp.h"

int main(int argc, char** argv) {
    tray::CTrayApp theApp;
    return os::AfxWinMain(argc, argv);
}
