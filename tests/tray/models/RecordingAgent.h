#pragma once
// The application object's side of the lists as tests drive it: a registration state, sends that
// succeed or fail as the test says, and the record of what was sent.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "models/AgentRequests.h"

namespace traytest {

class RecordingAgent : public tray::AgentRequests {
public:
    int GetRegistrationState() const override { return registrationState; }
    bool SendRequestInfoCmd(tray::RequestKind kind) override {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(kind);
        return sendsSucceed;
    }
    bool SendProcessNotificationCmd(const std::wstring& key, std::uint32_t code) override {
        std::lock_guard<std::mutex> guard(lock_);
        notifications_.emplace_back(key, code);
        return sendsSucceed;
    }

    std::vector<tray::RequestKind> requests() const {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }
    std::vector<std::pair<std::wstring, std::uint32_t>> notifications() const {
        std::lock_guard<std::mutex> guard(lock_);
        return notifications_;
    }

    std::atomic<int> registrationState{tray::REGISTERED_WITH_AGENT};
    std::atomic<bool> sendsSucceed{true};

private:
    mutable std::mutex lock_;
    std::vector<tray::RequestKind> requests_;
    std::vector<std::pair<std::wstring, std::uint32_t>> notifications_;
};

}  // namespace traytest
