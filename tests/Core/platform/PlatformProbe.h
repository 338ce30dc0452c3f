#pragma once
// The facts the platform functions keep for the life of a process are found at their first use, so
// each machine's facts are asked for in a child process of its own: a probe, a child function of
// the test program that writes what it found into a report.
#include <optional>
#include <string>
#include <vector>

#include "support/ChildReport.h"
#include "support/TestMachine.h"
#include "utility/StackString.h"

namespace platformtest {

// Runs the child function `name` in the machine with the report's path as its first argument,
// fails the test unless it ends with 0, and returns its report. `program` (a host path) starts the
// test program under another path, such as a link to it inside the machine.
testsupport::ChildReport runProbe(testsupport::TestMachine& machine, const std::string& name,
                                  const std::vector<std::string>& arguments = {},
                                  std::optional<uid_t> user = std::nullopt,
                                  const std::string& program = std::string());

// UTF-8 of a text, for reports.
std::string utf8(const vq::StackStringTempl<>& text);
std::string utf8(const std::wstring& text);

}  // namespace platformtest
