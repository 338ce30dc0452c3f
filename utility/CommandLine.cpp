/*
 * Turns the utility's arguments into a CommandLine. The first word picks shutdown or logmalware,
 * each with its own option and password positions; any other word is an unknown command, and fewer
 * than two words give a default CommandLine. Every argument is cut to ARGUMENT_MAX_CHARS
 * characters before it is compared or stored.
 */
#include "CommandLine.h"

#include <climits>
#include <cwchar>

#include "UtilityTexts.h"

namespace commandutility {

namespace {

constexpr const wchar_t* SHUTDOWN_COMMAND = L"shutdown";
constexpr const wchar_t* LOGMALWARE_COMMAND = L"logmalware";
constexpr const wchar_t* SERVICE_OPTION = L"-s";
constexpr const wchar_t* FILE_OPTION = L"-f";

std::wstring argument(const wchar_t* const* argv, int index) {
    // A shorter argument is kept whole.
    return std::wstring(argv[index]).substr(0, ARGUMENT_MAX_CHARS);
}

// After "shutdown": [-s service password | password] [timeout], the timeout only as the last word.
CommandLine parseShutdown(int argc, const wchar_t* const* argv) {
    CommandLine line;
    line.action = CommandLine::Action::SHUTDOWN;
    int passwordIndex = 2;
    // -s needs both a service name and a password: "shutdown -s svc" has argc 4 and gives usage.
    if (argc >= 3 && argument(argv, 2) == SERVICE_OPTION) {
        if (argc < 5) {
            line.action = CommandLine::Action::USAGE;
            return line;
        }
        line.serviceName = argument(argv, 3);
        passwordIndex = 4;
    }
    if (argc > passwordIndex) {
        line.passwordGiven = true;
        line.password = argument(argv, passwordIndex);
    }
    // The timeout is read only when exactly one word follows the password. For "shutdown pw 30",
    // argc is 4 and passwordIndex is 2, so 30 is read; "shutdown pw 30 x" reads no timeout.
    if (argc == passwordIndex + 2) line.timeoutSeconds = readSeconds(argument(argv, passwordIndex + 1));
    return line;
}

// After "logmalware": [-f file] [password], anything behind the password ignored.
CommandLine parseLogMalware(int argc, const wchar_t* const* argv) {
    CommandLine line;
    line.action = CommandLine::Action::LOG_MALWARE;
    line.logFileName = DEFAULT_LOG_FILE_NAME;
    int passwordIndex = 2;
    if (argc >= 3 && argument(argv, 2) == FILE_OPTION) {
        // -f without a file name gives usage; a file name without a password is accepted.
        if (argc < 4) {
            line.action = CommandLine::Action::USAGE;
            return line;
        }
        line.logFileName = argument(argv, 3);
        passwordIndex = 4;
    }
    if (argc > passwordIndex) {
        line.passwordGiven = true;
        line.password = argument(argv, passwordIndex);
    }
    return line;
}

}  // namespace

CommandLine parseCommandLine(int argc, const wchar_t* const* argv) {
    if (argc < 2) return CommandLine{};
    const std::wstring command = argument(argv, 1);
    if (command == SHUTDOWN_COMMAND) return parseShutdown(argc, argv);
    if (command == LOGMALWARE_COMMAND) return parseLogMalware(argc, argv);
    CommandLine line;
    line.action = CommandLine::Action::UNKNOWN_COMMAND;
    return line;
}

int readSeconds(const std::wstring& text) {
    // Text without a leading number gives 0. Values beyond int are clamped, so 9999999999 gives
    // INT_MAX.
    const long long value = std::wcstoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace commandutility
