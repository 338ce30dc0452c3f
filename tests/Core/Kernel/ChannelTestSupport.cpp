/*
 * Serves the command device for the tests on a background thread. serve() accepts one writer at a
 * time in 20 ms slices, reads its records until ReadFile fails, and queues them as one entry.
 * nextWriter() takes entries in arrival order under the same mutex. thread_ is the last member, so
 * server_ and the queue exist before serve() starts. The destructor sets the stop flag, which
 * serve() checks between accepts, and then joins.
 */
#include "ChannelTestSupport.h"

#include <gtest/gtest.h>

#include "Kernel/AgentChannelNames.h"
#include "os/Devices.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "platform/ProductIdentity.h"

namespace kerneltest {

namespace {

constexpr os::DWORD ACCEPT_SLICE_MS = 20;
// 131072 bytes, twice the largest 65536-byte record, so the buffer never cuts a record short.
constexpr os::DWORD LARGEST_READ = 0x20000;

}  // namespace

DeviceCapture::DeviceCapture()
    : server_(os::CreateDeviceServerW(vq::commandDevicePath(vq::getNamePrefix()).c_str())),
      thread_([this] { serve(); }) {
    EXPECT_TRUE(server_.valid()) << os::GetLastError();
}

DeviceCapture::~DeviceCapture() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    thread_.join();
}

void DeviceCapture::serve() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_ || !server_.valid()) return;
        }
        vq::ScopedHandle writer(os::AcceptDeviceWriter(server_.get(), ACCEPT_SLICE_MS));
        if (!writer.valid()) continue;
        std::vector<Bytes> records;
        Bytes buffer(LARGEST_READ);
        os::DWORD count = 0;
        while (os::ReadFile(writer.get(), buffer.data(), LARGEST_READ, &count, nullptr))
            records.emplace_back(buffer.begin(), buffer.begin() + count);
        std::lock_guard<std::mutex> guard(lock_);
        writers_.push_back(std::move(records));
        arrived_.notify_all();
    }
}

std::optional<std::vector<Bytes>> DeviceCapture::nextWriter(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!arrived_.wait_for(guard, timeout, [this] { return !writers_.empty(); })) return std::nullopt;
    std::vector<Bytes> records = std::move(writers_.front());
    writers_.pop_front();
    return records;
}

}  // namespace kerneltest
