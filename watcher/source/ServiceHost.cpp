#include "ServiceHost.h"

#include <cstdio>
#include <vector>

#include "PipeServer.h"
#include "ServiceStatus.h"
#include "WatcherLimits.h"
#include "os/Console.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Services.h"
#include "os/Sync.h"
#include "os/System.h"
#include "os/Text.h"
#include "utility/CatchAll.h"
#include "utility/Logger.h"

namespace watcher {

namespace {

constexpr os::DWORD STOP_POLL_INTERVAL_MS = 1000;
constexpr std::size_t ERROR_TEXT_CHARACTERS = 256;
// Room that the code's " (0x...)" needs after the message.
constexpr std::size_t ERROR_CODE_ROOM = 14;

// Console texts: narrow ones as they are, wide ones as UTF-8; flushed at once, since the output
// may be a pipe read by another program.
void printNarrow(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void printWide(const std::wstring& text) { printNarrow(os::wideToUtf8(text)); }

std::wstring displayName() { return SERVICE_DISPLAY_NAME; }

// The system's message for the last error without its line end, and the code in hexadecimal;
// empty when there is no message or it would not fit the console's text buffer.
std::wstring getLastErrorText() {
    const os::DWORD error = os::GetLastError();
    wchar_t* message = nullptr;
    const os::DWORD length = os::FormatMessageW(
        os::FORMAT_MESSAGE_ALLOCATE_BUFFER | os::FORMAT_MESSAGE_FROM_SYSTEM | os::FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text;
    if (length != 0 && length >= 2 && ERROR_TEXT_CHARACTERS >= length + ERROR_CODE_ROOM) {
        wchar_t code[16];
        std::swprintf(code, 16, L" (0x%x)", error);
        text = std::wstring(message, length - 2) + code;
    }
    if (message != nullptr) os::LocalFree(message);
    return text;
}

void serviceCtrlHandler(os::DWORD) {
    // No control is accepted: the service only tells its state again.
    reportCurrentStatus();
}

void serviceMain(os::DWORD argumentCount, os::LPWSTR* argumentValues) {
    os::SERVICE_STATUS_HANDLE handle = os::RegisterServiceCtrlHandlerW(SERVICE_NAME, serviceCtrlHandler);
    if (handle == nullptr) return;
    setStatusHandle(handle);
    if (!reportStatusToScm(os::SERVICE_START_PENDING, 0, START_WAIT_HINT_MS)) {
        reportStatusToScm(os::SERVICE_STOPPED, lastReportedError(), 0);
        return;
    }
    // The arguments are let go before the stop is reported: the process may end right after it.
    runPipeServer(std::vector<std::wstring>(argumentValues, argumentValues + argumentCount));
    reportStatusToScm(os::SERVICE_STOPPED, lastReportedError(), 0);
}

os::BOOL consoleCtrlHandler(os::DWORD event) {
    if (event != os::CTRL_C_EVENT && event != os::CTRL_BREAK_EVENT) return os::FALSE;
    printWide(L"Stopping " + displayName() + L".\n");
    stopPipeServer();
    return os::TRUE;
}

void installService() {
    std::vector<wchar_t> path(PROGRAM_PATH_CHARACTERS);
    const os::DWORD length = os::GetModuleFileNameW(nullptr, path.data(), static_cast<os::DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        printWide(L"Unable to install " + displayName() + L" - " + getLastErrorText() + L"\n");
        return;
    }
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        printWide(L"OpenSCManager failed - " + getLastErrorText() + L"\n");
        return;
    }
    const wchar_t noDependencies[] = {0, 0};
    // Quoted, as the product's installer registers every service program: unquoted, a path with a
    // blank would let a program placed at the blank ("C:\Program.exe") run in the service's place.
    const std::wstring imagePath = L"\"" + std::wstring(path.data(), length) + L"\"";
    os::UniqueServiceHandle service(
        os::CreateServiceW(manager.get(), SERVICE_NAME, SERVICE_DISPLAY_NAME, os::SERVICE_ALL_ACCESS,
                           os::SERVICE_WIN32_OWN_PROCESS, os::SERVICE_DEMAND_START, os::SERVICE_ERROR_NORMAL,
                           imagePath.c_str(), nullptr, nullptr, noDependencies, nullptr, nullptr));
    if (service)
        printWide(displayName() + L" installed.\n");
    else
        printWide(L"CreateService failed - " + getLastErrorText() + L"\n");
}

void removeService() {
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        printWide(L"OpenSCManager failed - " + getLastErrorText() + L"\n");
        return;
    }
    os::UniqueServiceHandle service(os::OpenServiceW(manager.get(), SERVICE_NAME, os::SERVICE_ALL_ACCESS));
    if (!service) {
        printWide(L"OpenService failed - " + getLastErrorText() + L"\n");
        return;
    }
    os::SERVICE_STATUS status{};
    if (os::ControlService(service.get(), os::SERVICE_CONTROL_STOP, &status)) {
        printWide(L"Stopping " + displayName() + L".");
        os::Sleep(STOP_POLL_INTERVAL_MS);
        while (os::QueryServiceStatus(service.get(), &status) && status.dwCurrentState == os::SERVICE_STOP_PENDING) {
            printNarrow(".");
            os::Sleep(STOP_POLL_INTERVAL_MS);
        }
        if (status.dwCurrentState == os::SERVICE_STOPPED)
            printWide(L"\n" + displayName() + L" stopped.\n");
        else
            printWide(L"\n" + displayName() + L" failed to stop.\n");
    }
    if (os::DeleteService(service.get()))
        printWide(displayName() + L" removed.\n");
    else
        printWide(L"DeleteService failed - " + getLastErrorText() + L"\n");
}

void debugService(const std::vector<std::wstring>& arguments) {
    printWide(L"Debugging " + displayName() + L".\n");
    os::SetConsoleCtrlHandler(consoleCtrlHandler, os::TRUE);
    runPipeServer(arguments);
}

void printUsage() {
    const std::string name = APPLICATION_NAME;
    printNarrow(name + " -install          to install the service\n");
    printNarrow(name + " -remove           to remove the service\n");
    printNarrow(name + " -debug <params>   to run as a console app for debugging\n");
    printNarrow("\nStartServiceCtrlDispatcher being called.\n");
    printNarrow("This may take several seconds.  Please wait.\n");
}

// The core's logger runs for the program's whole life, whichever way it runs, so that what the
// core's code logs while it works for the watcher reaches the watcher's boot log.
void startLogger() {
    try {
        vq::Logger::createInstance();
    }
    VQ_CATCH_ALL
}

// The option in the first argument: "-" or "/" and the name exactly as written.
bool isOption(const std::vector<std::wstring>& arguments, const wchar_t* name) {
    if (arguments.size() < 2 || arguments[1].empty()) return false;
    const std::wstring& first = arguments[1];
    return (first[0] == L'-' || first[0] == L'/') && first.compare(1, std::wstring::npos, name) == 0;
}

}  // namespace

int runWatcher(const std::vector<std::wstring>& arguments) {
    startLogger();
    if (isOption(arguments, L"install")) {
        installService();
    } else if (isOption(arguments, L"remove")) {
        removeService();
    } else if (isOption(arguments, L"debug")) {
        setDebugMode();
        debugService(arguments);
    } else {
        printUsage();
        std::wstring serviceName = SERVICE_NAME;
        const os::SERVICE_TABLE_ENTRYW table[] = {{serviceName.data(), serviceMain}, {nullptr, nullptr}};
        if (!os::StartServiceCtrlDispatcherW(table)) reportEventLogError(L"StartServiceCtrlDispatcher failed.");
    }
    return 0;
}

}  // namespace watcher
