// The environment block. It is the process's real environment, so programs the process starts
// inherit it; values are UTF-8 on the host. Names compare without regard to case, as on Windows:
// setting "path" changes the variable the host knows as "PATH".
//
// Windows gives every process the machine's variables (SystemRoot, ProgramFiles, USERNAME ...).
// A process of a machine gets them at its first use of the environment, unless the block already
// holds those of the same machine and account, inherited from a parent that may have changed some:
// the mark below says for which ones the block was made.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/CurrentMachine.h"
#include "base/EnvironmentBlock.h"
#include "base/Machine.h"
#include "base/TextDelivery.h"
#include "machine/MachineEnvironment.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/System.h"
#include "os/Text.h"

extern char** environ;

namespace os {

namespace {

// "<uid>:<machine folder>" of the machine variables the block holds.
constexpr const char* MACHINE_ENVIRONMENT_MARK = "OSLAYER_ENVIRONMENT";

// The host's environment functions are not safe against each other; the layer's own accesses are
// serialised here.
PlainMutex& environmentLock() {
    static PlainMutex* lock = new PlainMutex;  // outlives statics that may still read variables
    return *lock;
}

struct Variable {
    std::string hostName;
    std::wstring value;
};

// With the environment lock held.
std::optional<Variable> findVariable(const std::wstring& name) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* separator = std::strchr(*entry, '=');
        // Windows keeps per-drive directories in variables whose names begin with "="; the name
        // therefore runs to the first "=" after its first character.
        if (separator == *entry && separator != nullptr) separator = std::strchr(*entry + 1, '=');
        if (separator == nullptr) continue;
        std::string hostName(*entry, static_cast<std::size_t>(separator - *entry));
        if (equalsNoCase(utf8ToWide(hostName), name)) return Variable{hostName, utf8ToWide(separator + 1)};
    }
    return std::nullopt;
}

// With the environment lock held. Sets a variable under the spelling the block has for it; a null
// value removes it.
int setVariable(const std::wstring& name, const wchar_t* value) {
    std::optional<Variable> existing = findVariable(name);
    std::string hostName = existing ? existing->hostName : wideToUtf8(name);
    if (value == nullptr) return existing ? unsetenv(hostName.c_str()) : 0;
    return setenv(hostName.c_str(), wideToUtf8(value).c_str(), 1);
}

// With the environment lock held: puts the machine's variables into the block when it does not
// hold those of this machine and account, and removes the ones this machine does not have.
void provideMachineVariables() {
    std::optional<std::string> root = detail::machineRootIfSet();
    if (!root) return;
    const uid_t account = getuid();
    const std::string mark = std::to_string(account) + ":" + *root;
    const char* current = std::getenv(MACHINE_ENVIRONMENT_MARK);
    if (current != nullptr && mark == current) return;
    std::optional<detail::CurrentMachine> machine = detail::currentMachine();
    if (!machine) return;
    std::vector<detail::EnvironmentVariable> variables = detail::machineEnvironment(*machine, account);
    for (const std::wstring& name : detail::machineEnvironmentNames()) {
        bool given = std::any_of(variables.begin(), variables.end(),
                                 [&name](const detail::EnvironmentVariable& v) { return v.name == name; });
        if (!given) setVariable(name, nullptr);
    }
    for (const detail::EnvironmentVariable& variable : variables) setVariable(variable.name, variable.value.c_str());
    setenv(MACHINE_ENVIRONMENT_MARK, mark.c_str(), 1);
}

bool validName(LPCWSTR name) {
    return name != nullptr && *name != L'\0' && std::wcschr(name + 1, L'=') == nullptr;
}

std::optional<std::wstring> lookup(const std::wstring& name) {
    PlainLock guard(environmentLock());
    provideMachineVariables();
    std::optional<Variable> variable = findVariable(name);
    if (!variable) return std::nullopt;
    return variable->value;
}

// Expands %NAME% references: a defined name is replaced by its value; for an undefined one the
// "%" is copied and the scan goes on after it, so its closing "%" may open the next reference.
std::wstring expand(const std::wstring& source) {
    std::wstring out;
    std::size_t pos = 0;
    while (pos < source.size()) {
        if (source[pos] == L'%') {
            std::size_t close = source.find(L'%', pos + 1);
            if (close != std::wstring::npos && close > pos + 1) {
                if (std::optional<std::wstring> value = lookup(source.substr(pos + 1, close - pos - 1))) {
                    out += *value;
                    pos = close + 1;
                    continue;
                }
            }
        }
        out += source[pos++];
    }
    return out;
}

}  // namespace

std::vector<std::string> detail::environmentBlock() {
    PlainLock guard(environmentLock());
    provideMachineVariables();
    std::vector<std::string> block;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) block.emplace_back(*entry);
    return block;
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    if (!validName(name)) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    std::optional<std::wstring> value = lookup(name);
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const DWORD result = detail::deliverText(*value, buffer, size);
    // An empty value delivered also returns 0; the cleared last error tells it from a missing variable.
    if (result == 0) SetLastError(ERROR_SUCCESS);
    return result;
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
    if (!validName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PlainLock guard(environmentLock());
    provideMachineVariables();
    if (setVariable(name, value) != 0) {
        SetLastError(errno == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
    if (source == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring expanded = expand(source);
    auto needed = static_cast<DWORD>(expanded.size() + 1);
    if (destination == nullptr || needed > size) return needed;
    std::copy(expanded.begin(), expanded.end(), destination);
    destination[expanded.size()] = L'\0';
    return needed;
}

}  // namespace os
