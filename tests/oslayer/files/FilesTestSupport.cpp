#include "FilesTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

#include "os/Files.h"
#include "os/Text.h"
#include "support/WaitUntil.h"

namespace filestest {

namespace {

constexpr const char* HELD = "held";

std::string nextReportPath(testsupport::TestMachine& machine) {
    static std::atomic<int> count{0};
    return machine.hostPath("report-" + std::to_string(++count));
}

// Writes `text` into the report file at a host path, complete or not at all: the holder's report
// tells a process that still runs, so the test cannot wait for its end.
void writeReport(const std::string& hostPath, const std::string& text) {
    std::string partial = hostPath + ".partial";
    std::ofstream(partial) << text;
    std::rename(partial.c_str(), hostPath.c_str());
}

// The report once it exists; empty when none came within a generous deadline.
std::string waitForReport(const std::string& hostPath) {
    std::string text;
    testsupport::waitUntil([&] {
        std::ifstream in(hostPath);
        if (!in) return false;
        std::getline(in, text);
        return true;
    });
    return text;
}

}  // namespace

KWZ_CHILD_MAIN(HoldFile) {
    os::HANDLE file = os::CreateFileW(os::utf8ToWide(arguments.at(0)).c_str(), std::stoul(arguments.at(1)),
                                      std::stoul(arguments.at(2)), nullptr, os::OPEN_EXISTING,
                                      os::FILE_ATTRIBUTE_NORMAL, nullptr);
    writeReport(arguments.at(3), file != os::INVALID_HANDLE_VALUE ? HELD : "refused");
    for (;;) pause();  // the test kills the process to close the file
}

FileHolder::FileHolder(testsupport::TestMachine& machine, const std::wstring& path, os::DWORD access, os::DWORD share)
    : FileHolder(machine, path, access, share, nextReportPath(machine)) {}

FileHolder::FileHolder(testsupport::TestMachine& machine, const std::wstring& path, os::DWORD access, os::DWORD share,
                       const std::string& report)
    : process_(machine.startChild("HoldFile", {os::wideToUtf8(path), std::to_string(access), std::to_string(share), report})),
      held_(waitForReport(report) == HELD) {}

}  // namespace filestest
