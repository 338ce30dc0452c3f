#pragma once
// The person at the session's desktop for a tray test whose own thread waits in a message box: a
// thread of its own waits for the first box on the desktop, keeps what it showed and presses one of
// its buttons, so that the waiting call returns.
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <thread>

#include "machine-core/DesktopClient.h"
#include "support/WaitUntil.h"

namespace traytest {

class DesktopBoxAnswerer {
public:
    // `readyToAnswer`, when given, is waited for once the box shows (what the test lets run meanwhile;
    // the box is answered also when it never comes true, so the test does not hang).
    explicit DesktopBoxAnswerer(const std::string& machineRoot, std::string button = "ok",
                                std::function<bool()> readyToAnswer = {})
        : thread_([this, machineRoot, button, readyToAnswer] {
              os::detail::DesktopClient desktop(machineRoot, 1);
              if (!testsupport::waitUntil([&] { return !nlohmann::json::parse(desktop.state())["boxes"].empty(); }))
                  return;
              if (readyToAnswer) testsupport::waitUntil(readyToAnswer);
              box_ = nlohmann::json::parse(desktop.state())["boxes"][0];
              desktop.act(nlohmann::json{{"action", "box.answer"}, {"box", box_["id"]}, {"button", button}}.dump());
          }) {}
    DesktopBoxAnswerer(const DesktopBoxAnswerer&) = delete;
    DesktopBoxAnswerer& operator=(const DesktopBoxAnswerer&) = delete;
    ~DesktopBoxAnswerer() {
        if (thread_.joinable()) thread_.join();
    }

    // What the box showed (text, caption, icon, buttons ...); null when none came in time.
    nlohmann::json box() {
        if (thread_.joinable()) thread_.join();
        return box_;
    }

private:
    nlohmann::json box_;
    std::thread thread_;
};

}  // namespace traytest
