// The process-scanner stand-in started as the tray program's watchdog starts it: a program of the
// machine, its standard input and output anonymous pipes whose other ends the test holds, the agent
// service's name its one argument. The test peeks the output pipe as the watchdog's liveness probe
// does, and reads what the monitor did from the machine's report file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/Processes.h"
#include "os/Security.h"
#include "os/Sync.h"
#include "os/System.h"
#include "support/TemporaryMachine.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using nlohmann::json;
using os::UniqueKernelHandle;

// The wait exitCode allows a monitor before it gives up.
const os::DWORD PROCESS_TIMEOUT_MS = static_cast<os::DWORD>(testsupport::TestMachine::PROCESS_TIMEOUT.count());
// The path the watchdog starts; the fixture's constructor links it to the built monitor inside the
// machine's C: drive.
const std::wstring MONITOR = L"C:\\Program Files\\KWZ\\KWZ TPN\\KWZTPNMonitor.exe";

// Replaces `handle` with a non-inheritable duplicate and closes the inheritable original. Without
// this the child would inherit the test's ends as well; holding a write end of its own input, it
// would never see that input end.
UniqueKernelHandle privateCopy(UniqueKernelHandle& handle) {
    UniqueKernelHandle copy;
    EXPECT_TRUE(os::DuplicateHandle(os::GetCurrentProcess(), handle.get(), os::GetCurrentProcess(), copy.out(), 0,
                                    os::FALSE, os::DUPLICATE_SAME_ACCESS));
    handle.reset();
    return copy;
}

// A monitor started with the tray's ends of its two pipes, as the watchdog's start pass makes them.
struct StartedMonitor {
    UniqueKernelHandle process;
    UniqueKernelHandle input;   // never written; closing it ends the monitor's input
    UniqueKernelHandle output;  // peeked for liveness

    // PeekNamedPipe as the watchdog calls it: true while the monitor runs; `copied` the bytes waiting.
    bool peek(os::DWORD& copied) const {
        char buffer[128];
        // The 128-byte buffer caps `copied` at 128, whatever is waiting in the pipe.
        return os::PeekNamedPipe(output.get(), buffer, sizeof buffer, &copied, nullptr, nullptr);
    }
    std::optional<os::DWORD> exitCode() const {
        // Empty when the process is still running after the timeout, so a monitor that hangs fails
        // the comparison instead of giving a code.
        if (os::WaitForSingleObject(process.get(), PROCESS_TIMEOUT_MS) != os::WAIT_OBJECT_0) return std::nullopt;
        os::DWORD code = 0;
        os::GetExitCodeProcess(process.get(), &code);
        return code;
    }
};

class MonitorTest : public ::testing::Test {
protected:
    MonitorTest() {
        const std::filesystem::path folder = std::filesystem::path(machine.root()) / "drive_c/Program Files/KWZ/KWZ TPN";
        std::filesystem::create_directories(folder);
        // The symlink makes the Windows path in MONITOR resolve to the monitor program built for
        // the test.
        std::filesystem::create_symlink(MONITOR_PROGRAM, folder / "KWZTPNMonitor.exe");
    }

    StartedMonitor start(const std::wstring& arguments) const {
        // All four ends are created inheritable; privateCopy then takes inheritance off the two
        // the test keeps, leaving only the monitor's ends to pass on.
        os::SECURITY_ATTRIBUTES inheritable{sizeof(os::SECURITY_ATTRIBUTES), nullptr, os::TRUE};
        UniqueKernelHandle outputRead, outputWrite, inputRead, inputWrite;
        EXPECT_TRUE(os::CreatePipe(outputRead.out(), outputWrite.out(), &inheritable, 0));
        // The input pipe asks for a 256-byte buffer; the output pipe takes the default size.
        EXPECT_TRUE(os::CreatePipe(inputRead.out(), inputWrite.out(), &inheritable, 256));
        StartedMonitor monitor;
        monitor.output = privateCopy(outputRead);
        monitor.input = privateCopy(inputWrite);

        // Quoted because the path holds spaces; copied into a writable buffer because
        // CreateProcessW may write to its command line.
        std::wstring commandLine = L"\"" + MONITOR + L"\" " + arguments;
        std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
        writable.push_back(L'\0');
        os::STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = os::STARTF_USESTDHANDLES;
        startup.hStdInput = inputRead.get();
        startup.hStdOutput = outputWrite.get();
        // Standard error shares the output pipe, so bytes on either stream show up in the liveness
        // peek.
        startup.hStdError = outputWrite.get();
        os::PROCESS_INFORMATION information{};
        EXPECT_TRUE(os::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, os::TRUE, os::CREATE_NO_WINDOW,
                                       nullptr, nullptr, &startup, &information))
            << os::GetLastError();
        // The thread handle is not needed; the monitor's pipe ends are closed when start returns,
        // leaving the monitor as the only writer of its output and the only reader of its input.
        monitor.process.reset(information.hProcess);
        os::CloseHandle(information.hThread);
        return monitor;
    }

    // The monitor's reports of the kind `event`, once there are `count` of them.
    std::vector<json> reports(const std::string& event, std::size_t count = 1) const {
        std::vector<json> found;
        // Each poll reads the whole report file again; lines that do not parse, such as one still
        // being written, are skipped. The result is whatever the last read found.
        testsupport::waitUntil([&] {
            found.clear();
            std::ifstream file(machine.hostPath("monitor-reports.jsonl"));
            for (std::string line; std::getline(file, line);) {
                json report = json::parse(line, nullptr, false);
                if (!report.is_discarded() && report.value("event", "") == event) found.push_back(report);
            }
            return found.size() >= count;
        });
        return found;
    }

    testsupport::TemporaryMachine machine;
};

TEST_F(MonitorTest, RunsSilentlyUntilItsInputEnds) {
    StartedMonitor monitor = start(L"KWZTPNAgent");
    const std::vector<json> started = reports("started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["arguments"], json::array({"KWZTPNAgent"}));
    EXPECT_EQ(started[0]["pid"], os::GetProcessId(monitor.process.get()));

    // Starts at 99 so that a peek which succeeds is seen to set it to 0.
    os::DWORD copied = 99;
    ASSERT_TRUE(monitor.peek(copied)) << os::GetLastError();
    EXPECT_EQ(copied, 0u) << "it writes nothing";
    EXPECT_EQ(os::WaitForSingleObject(monitor.process.get(), 0), os::WAIT_TIMEOUT);

    // Closes the last write end of the monitor's input, which is how the monitor learns that its
    // input has ended.
    monitor.input.reset();
    EXPECT_EQ(monitor.exitCode(), 0u);
    EXPECT_EQ(reports("input-ended").size(), 1u);
    // The monitor's exit closed the only write end of the output pipe.
    EXPECT_FALSE(monitor.peek(copied)) << "an ended monitor leaves a broken pipe";
    EXPECT_EQ(os::GetLastError(), os::ERROR_BROKEN_PIPE);
}

TEST_F(MonitorTest, ExitsWithTheCodeItIsToldThroughItsArgumentsOrTheMachinesOptionsFile) {
    StartedMonitor byArgument = start(L"KWZTPNAgent --exit 3");
    EXPECT_EQ(byArgument.exitCode(), 3u);

    // The tray gives the monitor only the service's name: tests of the tray tell it through the file.
    machine.createFile("monitor-options", "--exit 4\n");
    StartedMonitor byFile = start(L"KWZTPNAgent");
    EXPECT_EQ(byFile.exitCode(), 4u);
    const std::vector<json> started = reports("started", 2);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1]["options"], "--exit 4");
    // With a count of 0 the wait's condition holds at once, so this checks the file as it stands
    // after both exits.
    EXPECT_TRUE(reports("input-ended", 0).empty()) << "it did not wait for its input";
}

TEST_F(MonitorTest, WritesToItsOutputWhenToldAndStillRunsUntilItsInputEnds) {
    StartedMonitor monitor = start(L"KWZTPNAgent --write 300");
    ASSERT_EQ(reports("wrote").size(), 1u);
    os::DWORD copied = 0;
    ASSERT_TRUE(monitor.peek(copied));
    // 300 bytes are waiting, but the probe's buffer takes only 128.
    EXPECT_EQ(copied, 128u) << "the probe copies what fits its buffer";

    std::string output(300, '\0');
    os::DWORD got = 0;
    // One read may return fewer than 300 bytes, so only the `got` bytes are compared.
    ASSERT_TRUE(os::ReadFile(monitor.output.get(), output.data(), 300, &got, nullptr));
    EXPECT_EQ(output.substr(0, got), std::string(got, '.'));
    EXPECT_EQ(os::WaitForSingleObject(monitor.process.get(), 0), os::WAIT_TIMEOUT);
    monitor.input.reset();
    EXPECT_EQ(monitor.exitCode(), 0u);
}

TEST_F(MonitorTest, AHangingMonitorOutlivesTheEndOfItsInput) {
    StartedMonitor monitor = start(L"KWZTPNAgent --hang");
    monitor.input.reset();
    ASSERT_EQ(reports("hanging").size(), 1u);
    os::DWORD copied = 99;
    // The hanging monitor keeps its output's write end open after its input ended.
    EXPECT_TRUE(monitor.peek(copied)) << "its output pipe still has its writer";
    EXPECT_EQ(os::WaitForSingleObject(monitor.process.get(), 0), os::WAIT_TIMEOUT);

    ASSERT_TRUE(os::TerminateProcess(monitor.process.get(), 9));
    // 9 is the code TerminateProcess gave the monitor.
    EXPECT_EQ(monitor.exitCode(), 9u);
}

TEST_F(MonitorTest, RefusesAStartWithoutTheServiceNameOrWithAnOptionItDoesNotKnow) {
    for (const std::wstring& arguments : {std::wstring(L""), std::wstring(L"KWZTPNAgent --bogus"),
                                          std::wstring(L"KWZTPNAgent --exit 256"), std::wstring(L"KWZTPNAgent --write x")}) {
        StartedMonitor monitor = start(arguments);
        // Each start is refused with 2: no service name, an unknown option, an exit code of 256,
        // or a non-numeric write count.
        EXPECT_EQ(monitor.exitCode(), 2u) << std::string(arguments.begin(), arguments.end());
    }
}

}  // namespace
