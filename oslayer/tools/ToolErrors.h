#pragma once
// How oslayer-machine reports what it cannot do: its exit statuses, a command line it refuses, and
// the system's text of a Win32 code, as a person reading the output needs it.
#include <stdexcept>
#include <string>

#include "os/Types.h"

namespace machinetool {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// A command line the tool cannot take; the text names what is wrong with it, and the tool adds
// its usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's text of a Win32 code ("Access is denied."), or the empty text for a code it has none
// for.
std::string systemText(os::DWORD code);
// The text with its code beside it: "Access is denied. (error 5)".
std::string systemErrorText(os::DWORD code);

}  // namespace machinetool
