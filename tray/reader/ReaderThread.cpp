/*
 * Runs the user-interface channel's read loop on a thread of its own. Each read of at least two
 * bytes is turned into a message by the message factory and passed to the dispatcher, which
 * reports through `keep` whether the loop still owns it. Start, Stop and pause share stateLock_
 * and the ended_ condition. pause waits on ended_, so Stop's notifyAll cuts a pause short, and run
 * sets finished_ under the lock when the loop ends, so Stop can wait with a deadline before it
 * joins.
 */
#include "reader/ReaderThread.h"

#include <chrono>
#include <exception>
#include <memory>

#include <boost/shared_array.hpp>

#include "Kernel/MessageFactory.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "os/Threads.h"

namespace tray {

namespace {

constexpr std::uint32_t EXCEPTION_LINE = 111;

// The system's texts end with a line end, which would break the tray log's line in two.
std::wstring withoutLineEnd(std::wstring text) {
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
    return text;
}

}  // namespace

ReaderThread::ReaderThread(vq::UIChannel& channel, AgentDispatcher& dispatcher, const ReaderTimings& timings)
    : channel_(channel), dispatcher_(dispatcher), timings_(timings) {}

ReaderThread::~ReaderThread() { Stop(); }

// A thread that Stop has joined is no longer joinable, so Start can run again. finished_ is reset
// under the lock before the new thread can set it.
bool ReaderThread::Start() {
    if (thread_.joinable()) return false;
    stopFlag_ = false;
    {
        os::PlainLock hold(stateLock_);
        finished_ = false;
    }
    running_ = true;
    thread_ = os::startThread("ReaderThread", [this] { run(); });
    return true;
}

void ReaderThread::Stop() {
    if (!thread_.joinable()) return;
    stopFlag_ = true;
    ended_.notifyAll();
    const auto finishedWithin = [this](os::DWORD ms) {
        os::PlainLock hold(stateLock_);
        return ended_.waitUntil(hold, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                                [this]() REQUIRES(stateLock_) { return finished_; });
    };
    // With the default timings, Stop waits up to 1000 ms, then wakes a blocked read and waits up
    // to 5000 ms more; join follows whatever those waits returned.
    if (!finishedWithin(timings_.stopGraceMs)) {
        // A read waiting for the agent to connect returns once a client connects and goes.
        std::wstring name;
        vq::UIChannel wake;
        if (channel_.getName(name) && wake.setName(name) && wake.openClient()) wake.close();
        finishedWithin(timings_.wakeWaitMs);
    }
    thread_.join();
}

void ReaderThread::pause() {
    os::PlainLock hold(stateLock_);
    ended_.waitUntil(hold, std::chrono::steady_clock::now() + std::chrono::milliseconds(timings_.pauseMs),
                     [this] { return stopFlag_.load(); });
}

void ReaderThread::run() {
    std::uint32_t capacity = timings_.firstBufferSize;
    boost::shared_array<std::uint8_t> buffer(new std::uint8_t[capacity]);
    while (!stopFlag_) {
        try {
            std::uint32_t bytesRead = 0;
            if (!channel_.pipe().Read(buffer, capacity, bytesRead)) {
                if (!stopFlag_) writeTrayLog(L"UI Channel read error: " + withoutLineEnd(formatErrorText(0)));
                pause();
                continue;
            }
            if (bytesRead < 2) {
                pause();
                continue;
            }
            std::unique_ptr<vq::Container> message = vq::createMessage(buffer.get(), bytesRead);
            // A buffer the factory cannot turn into a message is dropped, and the next read starts
            // without a pause.
            if (!message) continue;
            std::uint8_t keep = 1;
            dispatcher_.dispatchAgentMessage(*message, keep);
            // A queue that took the message owns it now.
            if (keep == 0) message.release();
        } catch (const std::exception&) {
            // The exception is logged and the loop reads again at once, without pausing.
            writeTrayLog(L"Exception in channel read ", EXCEPTION_LINE);
        }
    }
    running_ = false;
    os::PlainLock hold(stateLock_);
    finished_ = true;
    ended_.notifyAll();
}

}  // namespace tray
