#pragma once
// The tray program's end of the user-interface channel for tests that play the tray: the core's
// channel serves the pipe as the tray serves it, and a reader thread takes each message the agent
// delivers (read whole, both acknowledgements exchanged) and builds it with the tray's message
// factory. The reader is woken and joined when the object goes.
//
//   UiChannelReader tray(L"1262304000321");
//   channel.sendUIStatus(1, 2, L"alice", pid, L"1262304000321", L"en-US");
//   auto registration = tray.nextAs<vq::ClientRegistrationMsgStruct>();
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Kernel/Container.h"
#include "os/Text.h"
#include "utility/UIChannel.h"

namespace testsupport {

class UiChannelReader {
public:
    explicit UiChannelReader(const std::wstring& channelName);
    ~UiChannelReader();
    UiChannelReader(const UiChannelReader&) = delete;
    UiChannelReader& operator=(const UiChannelReader&) = delete;

    // False when the pipe could not be made.
    bool serving() const { return serving_; }

    // The next message the agent delivered (null for one the factory could not build); null too
    // when none came within the machine's process time-out.
    std::unique_ptr<vq::Container> next();

    // The next message, when it is a `Message`; otherwise the test fails and the result is null.
    template <class Message>
    std::unique_ptr<Message> nextAs() {
        std::unique_ptr<vq::Container> message = next();
        auto* typed = dynamic_cast<Message*>(message.get());
        EXPECT_NE(typed, nullptr) << (message ? os::wideToUtf8(message->toString()) : std::string("no message"));
        if (typed == nullptr) return nullptr;
        message.release();
        return std::unique_ptr<Message>(typed);
    }

private:
    void read();

    const std::wstring path_;
    vq::UIChannel channel_;
    bool serving_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::unique_ptr<vq::Container>> messages_;
    std::thread thread_;
};

}  // namespace testsupport
