/*
 * Runs one NamedPipe::Read on its own thread through std::async and hands its result back once,
 * waiting no longer than a scaled 20-second deadline.
 */
#include "NamedPipeReader.h"

#include <gtest/gtest.h>

#include <chrono>

#include "os/Errors.h"
#include "os/System.h"

#include "support/TimeFactor.h"

namespace testsupport {

namespace {
const std::chrono::milliseconds DEADLINE = testsupport::scaledDeadline(std::chrono::seconds(20));
}

NamedPipeReader::NamedPipeReader(vq::NamedPipe& pipe, const std::wstring& path, std::uint32_t size)
    : path_(path), initialBuffer_(new std::uint8_t[size]) {
    // The buffer is captured by value, sharing ownership, but `pipe` by reference, so the pipe
    // must outlive the reader.
    outcome_ = std::async(std::launch::async, [&pipe, buffer = initialBuffer_, size] {
        ReadOutcome outcome;
        outcome.buffer = buffer;
        outcome.size = size;
        outcome.result = pipe.Read(outcome.buffer, outcome.size, outcome.bytesRead, &outcome.errorText);
        outcome.lastError = os::GetLastError();
        return outcome;
    });
}

NamedPipeReader::~NamedPipeReader() {
    // Once outcome() has taken the result the future is empty, and there is nothing left to wait
    // for.
    if (!outcome_.valid()) return;
    while (outcome_.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        // Each pass connects a client and leaves, which wakes a Read still waiting for one.
        os::HANDLE client = os::CreateFileW(path_.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr,
                                            os::OPEN_EXISTING, 0, nullptr);
        if (client != os::INVALID_HANDLE_VALUE) os::CloseHandle(client);
    }
}

ReadOutcome NamedPipeReader::outcome() {
    if (outcome_.wait_for(DEADLINE) != std::future_status::ready) {
        ADD_FAILURE() << "NamedPipe::Read did not return";
        return ReadOutcome();
    }
    return outcome_.get();
}

}  // namespace testsupport
