#pragma once
// Waiting for a condition another process or thread brings about, when nothing can be waited on
// directly: the condition is polled until it holds or a generous deadline passes.
#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/TestMachine.h"

namespace testsupport {

// Polls `condition` until it holds or `timeout` passes; true when it held.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = TestMachine::PROCESS_TIMEOUT);

// Polls `condition` until it holds, however long that takes: for a person's thread answering what
// comes late, because the call it answers waits for it without a deadline. The test's own thread
// ends the wait by making `condition` true (its call has returned).
void waitWithoutDeadline(const std::function<bool()>& condition);

// The same wait for an assertion: when the deadline passes, the failure says how long it waited
// and what `describe` gave right after the last look, so a wait that ran out tells what it saw
// (the windows shown, the log so far, the processes running) instead of only "false".
//
//   ASSERT_TRUE(waitUntil([&] { return icons().empty(); }, [&] { return icons().dump(); }));
::testing::AssertionResult waitUntil(const std::function<bool()>& condition,
                                     const std::function<std::string()>& describe,
                                     std::chrono::milliseconds timeout = TestMachine::PROCESS_TIMEOUT);

}  // namespace testsupport
