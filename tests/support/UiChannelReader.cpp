#include "support/UiChannelReader.h"

#include <boost/shared_array.hpp>

#include "Kernel/MessageFactory.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/System.h"
#include "support/TestMachine.h"
#include "support/TimeFactor.h"

namespace testsupport {

namespace {

constexpr std::uint32_t FIRST_BUFFER_SIZE = 64 * 1024;
// How long one attempt to wake the reader waits for the pipe to listen.
constexpr os::DWORD WAKE_WAIT_MS = 100;

}  // namespace

// The channel waits for the agent's bytes as long as the tray does, scaled, so that an agent a busy
// machine slows still meets the wait.
UiChannelReader::UiChannelReader(const std::wstring& channelName)
    : path_(vq::PIPE_PATH_PREFIX + channelName), channel_(scaledPolls(vq::BYTE_WAIT_MAX_POLLS)) {
    channel_.setName(channelName);
    serving_ = channel_.createServer();
    if (serving_) thread_ = std::thread([this] { read(); });
}

UiChannelReader::~UiChannelReader() {
    stopping_ = true;
    if (!thread_.joinable()) return;
    // Unless it has seen the flag already, the reader waits for a client: one byte wakes it (a client
    // that sent nothing would hold it for the channel's whole wait for bytes). The waking client does
    // not wait for the answer, which never comes when the reader has gone meanwhile.
    while (!finished_) {
        if (!os::WaitNamedPipeW(path_.c_str(), WAKE_WAIT_MS)) continue;
        os::UniqueKernelHandle pipe(os::CreateFileW(path_.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr,
                                                    os::OPEN_EXISTING, 0, nullptr));
        const std::uint8_t wake = 0;
        os::DWORD written = 0;
        if (pipe) os::WriteFile(pipe.get(), &wake, 1, &written, nullptr);
    }
    thread_.join();
}

std::unique_ptr<vq::Container> UiChannelReader::next() {
    std::unique_lock<std::mutex> lock(lock_);
    if (!arrived_.wait_for(lock, TestMachine::PROCESS_TIMEOUT, [this] { return !messages_.empty(); })) return nullptr;
    std::unique_ptr<vq::Container> message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

void UiChannelReader::read() {
    std::uint32_t size = FIRST_BUFFER_SIZE;
    boost::shared_array<std::uint8_t> buffer(new std::uint8_t[size]);
    while (!stopping_) {
        std::uint32_t bytesRead = 0;
        if (!channel_.pipe().Read(buffer, size, bytesRead) || stopping_ || bytesRead < 2) continue;
        std::unique_ptr<vq::Container> message = vq::createMessage(buffer.get(), bytesRead);
        std::lock_guard<std::mutex> lock(lock_);
        messages_.push_back(std::move(message));
        arrived_.notify_one();
    }
    finished_ = true;
}

}  // namespace testsupport
