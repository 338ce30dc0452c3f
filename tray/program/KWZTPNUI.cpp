// The tray program: its one application object runs it all. The object lives in main rather than
// among the static objects: its lists and queues take the layer's locks as they go, and the layer's
// per-thread lock records end with the main thread, before static objects are destroyed.
#include <memory>

#include "frame-alerts/FrameAlerts.h"
#include "app/TrayApp.h"
#include "os/WinApp.h"

namespace {

// The application object with its dialogs: the hidden frame's alerts, notifications and control
// centre open through them.
class CTrayProgram : public tray::CTrayApp {
public:
    std::unique_ptr<tray::FrameDialogs> CreateFrameDialogs(tray::CHiddenFrame& frame) override {
        return std::make_unique<tray::FrameAlerts>(*this, frame);
    }
};

}  // namespace

int main(int argc, char** argv) {
    CTrayProgram theApp;
    return os::AfxWinMain(argc, argv);
}
