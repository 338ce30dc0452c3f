#pragma once
// The person at the session's desktop for a tray test whose own thread waits in a message box: a
// thread of its own waits for the first box on the desktop (or for each of the boxes that come one
// after another), keeps what it showed and presses one of its buttons, so that the waiting call
// returns.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "machine-core/DesktopClient.h"
#include "support/WaitUntil.h"

namespace traytest {

// The person answering the boxes that come one after another, each with the next button given;
// `whileShown` runs on this thread while each box waits for its answer. After those, or once a box
// the test expects has not come within the deadline, the person keeps watching until the test asks
// what was shown (by then its call has returned): a box more is a failure of the test, answered
// with its first button so that the call does not wait on it for ever, and is among the boxes shown.
class BoxSequence {
public:
    BoxSequence(const std::string& machineRoot, std::vector<std::string> buttons, std::function<void()> whileShown = {})
        : thread_([this, machineRoot, buttons, whileShown] {
              os::detail::DesktopClient desktop(machineRoot, 1);
              nlohmann::json last;
              for (const std::string& button : buttons) {
                  nlohmann::json box;
                  if (!testsupport::waitUntil([&] {
                          const nlohmann::json boxes = nlohmann::json::parse(desktop.state())["boxes"];
                          if (boxes.empty() || boxes[0]["id"] == last) return false;
                          box = boxes[0];
                          return true;
                      })) {
                      missed_ = true;
                      break;
                  }
                  boxes_.push_back(box);
                  if (whileShown) whileShown();
                  desktop.act(nlohmann::json{{"action", "box.answer"}, {"box", box["id"]}, {"button", button}}.dump());
                  last = box["id"];
              }
              testsupport::waitWithoutDeadline([&] {
                  if (callReturned_) return true;
                  const nlohmann::json boxes = nlohmann::json::parse(desktop.state())["boxes"];
                  if (boxes.empty() || boxes[0]["id"] == last) return false;
                  const nlohmann::json box = boxes[0];
                  boxes_.push_back(box);
                  unexpected_.push_back(box);
                  desktop.act(
                      nlohmann::json{{"action", "box.answer"}, {"box", box["id"]}, {"button", box["buttons"][0]}}.dump());
                  last = box["id"];
                  return false;
              });
          }) {}
    BoxSequence(const BoxSequence&) = delete;
    BoxSequence& operator=(const BoxSequence&) = delete;
    ~BoxSequence() { boxes(); }
    // What each box showed (text, caption, icon, buttons ...), in order; asked once the call that
    // shows them has returned.
    std::vector<nlohmann::json> boxes() {
        if (thread_.joinable()) {
            callReturned_ = true;
            thread_.join();
            if (missed_)
                ADD_FAILURE() << "a box the test expected did not come within "
                              << testsupport::TestMachine::PROCESS_TIMEOUT.count() << " ms; boxes that came after: "
                              << nlohmann::json(unexpected_).dump();
            else if (!unexpected_.empty())
                ADD_FAILURE() << "boxes came that the test did not expect: " << nlohmann::json(unexpected_).dump();
        }
        return boxes_;
    }
    // The boxes' texts, in order.
    std::vector<std::string> texts() {
        std::vector<std::string> shown;
        for (const nlohmann::json& box : boxes()) shown.push_back(box["text"].get<std::string>());
        return shown;
    }

private:
    std::atomic<bool> callReturned_{false};
    bool missed_ = false;  // the thread's until it is joined
    std::vector<nlohmann::json> boxes_;
    std::vector<nlohmann::json> unexpected_;
    std::thread thread_;
};

// The person answering the one box a call shows.
class DesktopBoxAnswerer {
public:
    // `readyToAnswer`, when given, is waited for once the box shows (what the test lets run meanwhile;
    // the box is answered also when it never comes true, so the test does not hang).
    explicit DesktopBoxAnswerer(const std::string& machineRoot, std::string button = "ok",
                                std::function<bool()> readyToAnswer = {})
        : person_(machineRoot, {std::move(button)}, [readyToAnswer] {
              if (readyToAnswer) testsupport::waitUntil(readyToAnswer);
          }) {}

    // What the box showed (text, caption, icon, buttons ...); null when none came in time.
    nlohmann::json box() {
        const std::vector<nlohmann::json> shown = person_.boxes();
        return shown.empty() ? nlohmann::json() : shown[0];
    }

private:
    BoxSequence person_;
};

}  // namespace traytest
