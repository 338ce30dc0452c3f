#pragma once
// Waiting for a condition another process or thread brings about, when nothing can be waited on
// directly: the condition is polled until it holds or a generous deadline passes.
#include <chrono>
#include <functional>

#include "support/TestMachine.h"

namespace testsupport {

// Polls `condition` until it holds or `timeout` passes; true when it held.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = TestMachine::PROCESS_TIMEOUT);

}  // namespace testsupport
