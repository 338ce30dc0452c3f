/*
 * Shared helpers for service tests. They place service programs into a machine as symlinks under
 * drive_c/Services and read the test service's log file beside its link. They poll a service's
 * state through waitUntil, and when a wait runs out, the message is built from the values seen
 * last.
 */
#include "support/ServiceTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "os/Errors.h"
#include "os/Text.h"
#include "support/WaitUntil.h"

namespace testsupport {

namespace {

constexpr const char* SERVICES_FOLDER = "drive_c/Services";

std::string programHostPath(const TestMachine& machine, const std::string& name) {
    // The host path below the machine folder that corresponds to C:\Services\<name>.exe.
    return machine.hostPath(std::string(SERVICES_FOLDER) + "/" + name + ".exe");
}

}  // namespace

std::wstring installServiceProgram(const TestMachine& machine, const std::string& name, const std::string& program) {
    std::filesystem::create_directories(machine.hostPath(SERVICES_FOLDER));
    // create_symlink throws when the link already exists, so each name can be installed only once
    // per machine.
    std::filesystem::create_symlink(program, programHostPath(machine, name));
    return L"C:\\Services\\" + os::utf8ToWide(name) + L".exe";
}

std::wstring installTestService(const TestMachine& machine, const std::string& name) {
    return installServiceProgram(machine, name, TEST_SERVICE_PROGRAM);
}

std::wstring quotedImagePath(const std::wstring& program, const std::wstring& arguments) {
    // For example, C:\S\a.exe with "-x" gives "C:\S\a.exe" -x in quotes as shown. With no
    // arguments nothing follows the closing quote.
    return L"\"" + program + L"\"" + (arguments.empty() ? std::wstring() : L" " + arguments);
}

std::vector<std::string> testServiceLog(const TestMachine& machine, const std::string& name) {
    std::vector<std::string> lines;
    // The log sits at the link's host path plus ".log". A missing file leaves the stream failed,
    // so the result is empty rather than an error.
    std::ifstream log(programHostPath(machine, name) + ".log");
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

::testing::AssertionResult waitForTestServiceLog(const TestMachine& machine, const std::string& name,
                                                 const std::string& line) {
    std::vector<std::string> lines;
    // `lines` is captured by reference, so the failure message lists the log as the predicate last
    // read it.
    return waitUntil([&] {
        lines = testServiceLog(machine, name);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }, [&] {
        std::string text = "\"" + line + "\" awaited in the log of " + name + ":";
        for (const std::string& logged : lines) text += "\n  " + logged;
        return text;
    });
}

os::SERVICE_STATUS_PROCESS serviceStatus(os::SC_HANDLE service) {
    os::SERVICE_STATUS_PROCESS status{};
    os::DWORD needed = 0;
    // EXPECT rather than ASSERT lets the function still return, so a failed query gives the
    // zero-initialised status.
    EXPECT_TRUE(os::QueryServiceStatusEx(service, os::SC_STATUS_PROCESS_INFO, reinterpret_cast<os::BYTE*>(&status),
                                         sizeof status, &needed))
        << "error " << os::GetLastError();
    return status;
}

::testing::AssertionResult waitForServiceState(os::SC_HANDLE service, os::DWORD state) {
    // The message queries the status again, so it may show a state later than the one the
    // predicate last saw.
    return waitUntil([&] { return serviceStatus(service).dwCurrentState == state; }, [&] {
        return "state " + std::to_string(state) + " awaited; the service is in " +
               std::to_string(serviceStatus(service).dwCurrentState);
    });
}

os::DWORD serviceStateByName(const std::wstring& name) {
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_CONNECT));
    os::UniqueServiceHandle service(os::OpenServiceW(manager.get(), name.c_str(), os::SERVICE_QUERY_STATUS));
    // One DWORD carries either a state or an error code from opening, so callers compare it
    // against whichever they expect.
    return service ? serviceStatus(service.get()).dwCurrentState : os::GetLastError();
}

::testing::AssertionResult waitForServiceStateByName(const std::wstring& name, os::DWORD state) {
    return waitUntil([&] { return serviceStateByName(name) == state; }, [&] {
        return "state " + std::to_string(state) + " awaited; the service (or opening it) gives " +
               std::to_string(serviceStateByName(name));
    });
}

}  // namespace testsupport
