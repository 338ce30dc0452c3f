#pragma once
// What the desktop's shell parts sent to processes, recorded in order for the tests to read.
#include <cstdint>
#include <vector>

#include "ShellPeers.h"

namespace desktoptests {

struct Posted {
    os::desktop::ClientId client;
    std::uint64_t window;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
    std::int32_t x, y;
};

class RecordingPeers : public os::desktop::ShellPeers {
public:
    void postToWindow(os::desktop::ClientId client, std::uint64_t window, std::uint32_t message, std::uint64_t wParam,
                      std::int64_t lParam, std::int32_t x, std::int32_t y) override {
        posted.push_back({client, window, message, wParam, lParam, x, y});
    }
    void boxAnswered(os::desktop::ClientId client, const os::protocol::MessageBoxAnswered& answer) override {
        answers.push_back({client, answer});
    }
    void menuEnded(os::desktop::ClientId client, const os::protocol::PopupMenuEnded& end) override {
        menuEnds.push_back({client, end});
    }

    std::vector<Posted> posted;
    std::vector<std::pair<os::desktop::ClientId, os::protocol::MessageBoxAnswered>> answers;
    std::vector<std::pair<os::desktop::ClientId, os::protocol::PopupMenuEnded>> menuEnds;
};

}  // namespace desktoptests
