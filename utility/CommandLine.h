#pragma once
// The command line of the command utility:
//   shutdown [-s service] [password [timeout]]     logmalware [-f file] [password]
// Every argument is cut after ARGUMENT_MAX_CHARS characters. A timeout counts only as the last
// argument of its form.
#include <string>

namespace commandutility {

constexpr std::size_t ARGUMENT_MAX_CHARS = 80;

struct CommandLine {
    enum class Action { USAGE, UNKNOWN_COMMAND, SHUTDOWN, LOG_MALWARE };

    Action action = Action::USAGE;
    bool passwordGiven = false;
    std::wstring password;
    std::wstring serviceName;  // empty: the product's agent service
    std::wstring logFileName;
    int timeoutSeconds = 0;
};

CommandLine parseCommandLine(int argc, const wchar_t* const* argv);

// A number of seconds as the C runtime's _wtoi reads it: leading blanks and a sign, then digits up
// to the first other character; text that is no number gives 0, and a number beyond the range is
// held at its end.
int readSeconds(const std::wstring& text);

}  // namespace commandutility
