/*
 * Runs a child function of the test program inside a test machine and returns the report it wrote.
 * The report file is prepared under the machine's host path, and its path goes first among the
 * child's arguments. A nonzero exit fails the test.
 */
#include "PlatformProbe.h"

#include <gtest/gtest.h>

#include "os/Text.h"

namespace platformtest {

testsupport::ChildReport runProbe(testsupport::TestMachine& machine, const std::string& name,
                                  const std::vector<std::string>& arguments, std::optional<uid_t> user,
                                  const std::string& program) {
    const std::string report = machine.hostPath("probe-report.txt");
    EXPECT_TRUE(testsupport::prepareChildReport(report));
    std::vector<std::string> withReport = {report};
    withReport.insert(withReport.end(), arguments.begin(), arguments.end());
    std::vector<std::string> command = testsupport::childCommand(name, withReport);
    // Only the started program changes; the child name and its arguments stay as built.
    if (!program.empty()) command.front() = program;
    EXPECT_EQ(machine.run(command, user), 0) << name;
    return testsupport::readChildReport(report);
}

std::string utf8(const vq::StackStringTempl<>& text) { return os::wideToUtf8(text.str()); }
std::string utf8(const std::wstring& text) { return os::wideToUtf8(text); }

}  // namespace platformtest
