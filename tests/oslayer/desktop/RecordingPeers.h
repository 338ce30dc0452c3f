#pragma once
// What the desktop's shell parts told processes, recorded in order for the tests to read.
#include <utility>
#include <vector>

#include "ShellPeers.h"

namespace desktoptests {

class RecordingPeers : public os::desktop::ShellPeers {
public:
    void tell(os::desktop::ClientId client, const os::protocol::ShellEvent& event) override {
        told.emplace_back(client, event);
    }
    // What went to processes of this kind, in order.
    std::vector<std::pair<os::desktop::ClientId, os::protocol::ShellEvent>> of(os::protocol::ShellEvent::Kind kind) const {
        std::vector<std::pair<os::desktop::ClientId, os::protocol::ShellEvent>> found;
        for (const auto& entry : told)
            if (entry.second.kind == kind) found.push_back(entry);
        return found;
    }

    std::vector<std::pair<os::desktop::ClientId, os::protocol::ShellEvent>> told;
};

}  // namespace desktoptests
