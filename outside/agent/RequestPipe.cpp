#include "agent/RequestPipe.h"

#include <sstream>
#include <vector>

#include <boost/shared_array.hpp>

#include "agent/UiChannelClient.h"
#include "os/Threads.h"

namespace agent {

namespace {

// Room for a request with a few messages; the transport enlarges the buffer for a longer one.
constexpr std::uint32_t FIRST_BUFFER_SIZE = 16 * 1024;
// What the service writes to its own pipe to wake the thread at its end: an empty line, which asks
// for nothing.
constexpr const char* WAKE_LINE = "\n";
// How long one attempt to wake the thread waits for the pipe to listen.
constexpr os::DWORD WAKE_WAIT_MS = 100;

}  // namespace

std::wstring requestPipeName(const std::wstring& namePrefix) { return namePrefix + L"TPN_AgentRequests"; }

RequestPipe::RequestPipe(const std::wstring& namePrefix, AgentStandIn& agentStandIn, std::atomic<bool>& ending)
    : name_(requestPipeName(namePrefix)), agentStandIn_(agentStandIn), ending_(ending), pipe_(true) {
    serving_ = pipe_.Create(vq::PIPE_PATH_PREFIX + name_);
    if (serving_) thread_ = os::startThread("agent-requests", [this] { serve(); });
}

RequestPipe::~RequestPipe() {
    ending_ = true;
    if (!thread_.joinable()) return;
    // Unless it has seen the flag already, the thread waits in the pipe's wait for a client; a client
    // of its own ends that wait.
    while (!finished_) dropMessage(name_, std::vector<std::uint8_t>(WAKE_LINE, WAKE_LINE + 1), WAKE_WAIT_MS);
    thread_.join();
}

void RequestPipe::serve() {
    boost::shared_array<std::uint8_t> buffer(new std::uint8_t[FIRST_BUFFER_SIZE]);
    std::uint32_t size = FIRST_BUFFER_SIZE;
    while (!ending_) {
        std::uint32_t bytesRead = 0;
        // A failed read (a client that went silent, or one of another account) has been dealt with by
        // the transport; the pipe listens again.
        if (!pipe_.Read(buffer, size, bytesRead) || ending_) continue;
        std::istringstream lines(std::string(buffer.get(), buffer.get() + bytesRead));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!agentStandIn_.controlLine(line)) {
                ending_ = true;
                break;
            }
        }
    }
    finished_ = true;
}

os::DWORD sendRequest(const std::wstring& namePrefix, const std::string& requests) {
    return deliverMessage(requestPipeName(namePrefix), std::vector<std::uint8_t>(requests.begin(), requests.end()));
}

}  // namespace agent
