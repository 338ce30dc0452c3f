/*
 * Waits for the agent service to stop. It opens the reader, then sleeps one poll interval before
 * each state query. The wait ends on a stopped state, a failed read or the passed deadline, each
 * with its own message and result. The deadline is checked only after a query, so a stop seen on
 * the last poll still counts as done.
 */
#include "AgentStopWait.h"

#include <cstdint>

#include "UtilityOutput.h"
#include "UtilityTexts.h"
#include "os/Services.h"
#include "os/Sync.h"
#include "os/System.h"

namespace commandutility {

namespace {

std::int64_t secondsNow() {
    // Only the whole-second part of the time is used.
    os::TimeB now{};
    os::ftime64(now);
    return now.time;
}

}  // namespace

int waitForAgentStop(AgentStateReader& reader, int timeoutSeconds, std::ostream& out,
                     const StopWaitTimings& timings) {
    // 64 bits, so that the largest time-out still lies ahead.
    const std::int64_t deadline = secondsNow() + timeoutSeconds;
    std::wstring errorText;
    if (!reader.open(errorText)) {
        writeMessage(out, errorText);
        return RESULT_NO_SERVICE_STATE;
    }
    for (;;) {
        os::Sleep(timings.pollIntervalMs);
        os::DWORD state = 0;
        if (!reader.queryState(state, errorText)) {
            writeMessage(out, errorText);
            return RESULT_NO_SERVICE_STATE;
        }
        if (state == os::SERVICE_STOPPED) {
            writeMessage(out, SHUTDOWN_DONE);
            return RESULT_DONE;
        }
        if (secondsNow() >= deadline) {
            writeMessage(out, SHUTDOWN_TIMED_OUT);
            return RESULT_TIMED_OUT;
        }
    }
}

}  // namespace commandutility
