// The wait for the agent service to stop, against a reader that plays the service's states and a
// clock that the test moves on with every query.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "AgentStopWait.h"
#include "os/System.h"

namespace {

constexpr os::DWORD RUNNING = 4;
constexpr os::DWORD STOP_PENDING = 3;
constexpr os::DWORD STOPPED = 1;
constexpr std::int64_t START_MS = 1262304000000;

// Plays a list of states, one per query; the clock moves on one second per query.
class PlayedReader : public commandutility::AgentStateReader {
public:
    PlayedReader(std::vector<os::DWORD> states, bool opens = true) : states_(std::move(states)), opens_(opens) {
        os::setWallClockSource([this] { return START_MS + 1000 * queries_; });
    }
    ~PlayedReader() override { os::setWallClockSource({}); }

    bool open(std::wstring& errorText) override {
        if (!opens_) errorText = L"Failed to find 'KWZTPNAgent' service. Error number: 1060.";
        return opens_;
    }
    bool queryState(os::DWORD& state, std::wstring& errorText) override {
        if (queries_ >= states_.size()) {
            errorText = L"Failed to determine 'KWZTPNAgent' service status. Error number: 6.";
            return false;
        }
        state = states_[queries_++];
        return true;
    }
    std::size_t queries() const { return queries_; }

private:
    std::vector<os::DWORD> states_;
    bool opens_;
    std::size_t queries_ = 0;
};

struct WaitCase {
    const char* name;
    std::vector<os::DWORD> states;
    int timeoutSeconds;
    bool opens;
    int result;
    std::size_t queries;
    std::string output;
};

class AgentStopWaitTest : public testing::TestWithParam<WaitCase> {};

TEST_P(AgentStopWaitTest, EndsAsTheServiceStatesSay) {
    const WaitCase& c = GetParam();
    PlayedReader reader(c.states, c.opens);
    std::ostringstream out;
    EXPECT_EQ(commandutility::waitForAgentStop(reader, c.timeoutSeconds, out, commandutility::StopWaitTimings{1}), c.result);
    EXPECT_EQ(out.str(), c.output);
    EXPECT_EQ(reader.queries(), c.queries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentStopWaitTest,
    testing::Values(
        WaitCase{"StoppedAtOnce", {STOPPED}, 10, true, 0, 1, "Shutdown successfull. Exiting.\n\n"},
        WaitCase{"StopsAfterPending", {RUNNING, STOP_PENDING, STOPPED}, 10, true, 0, 3,
                 "Shutdown successfull. Exiting.\n\n"},
        WaitCase{"StoppedInTheLastSecond", {RUNNING, RUNNING, STOPPED}, 3, true, 0, 3,
                 "Shutdown successfull. Exiting.\n\n"},
        WaitCase{"KeepsRunning", {RUNNING, RUNNING, RUNNING, RUNNING}, 3, true, -1, 3,
                 "Timeout waiting for shutdown. Exiting.\n\n"},
        // The wait asks at least once, however short the time-out.
        WaitCase{"OneQueryForAShortTimeout", {RUNNING}, 1, true, -1, 1, "Timeout waiting for shutdown. Exiting.\n\n"},
        // A time-out at the end of the range does not wrap into the past.
        WaitCase{"LargestTimeout", {RUNNING, STOPPED}, 2147483647, true, 0, 2, "Shutdown successfull. Exiting.\n\n"},
        WaitCase{"NoService", {}, 10, false, -2, 0, "Failed to find 'KWZTPNAgent' service. Error number: 1060.\n"},
        WaitCase{"StateUnreadable", {RUNNING}, 10, true, -2, 1,
                 "Failed to determine 'KWZTPNAgent' service status. Error number: 6.\n"}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
