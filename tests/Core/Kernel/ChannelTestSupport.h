#pragma once
// What the command channel's tests share: a machine with the shared prefix set to a test value, and
// a stand-in for the device's server that keeps what each writer delivered.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WireTokens.h"
#include "os/System.h"
#include "support/TestMachine.h"

namespace kerneltest {

// The test value of the shared prefix, and the MD5 of "TestPfx1_1262304000" (md5sum).
constexpr const wchar_t* TEST_PREFIX = L"TestPfx1";
const Bytes TEST_AUTHENTICATOR_1262304000 = {0x87, 0x83, 0xb0, 0x3c, 0x13, 0xcb, 0xf0, 0x3a,
                                             0xfd, 0x96, 0xa5, 0x90, 0x10, 0x37, 0x9d, 0xc8};

// Sets the shared prefix of the machine's agent service (read once per process, at first use).
void setSharedPrefix(const std::wstring& prefix);

// Serves the command device of the default name prefix and keeps the records of every writer.
class DeviceCapture {
public:
    DeviceCapture();
    ~DeviceCapture();
    DeviceCapture(const DeviceCapture&) = delete;
    DeviceCapture& operator=(const DeviceCapture&) = delete;

    // The records of the next writer that has closed; nothing when none came within `timeout`.
    std::optional<std::vector<Bytes>> nextWriter(
        std::chrono::milliseconds timeout = testsupport::scaledDeadline(std::chrono::seconds(20)));

private:
    void serve();

    os::UniqueKernelHandle server_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::vector<Bytes>> writers_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kerneltest
