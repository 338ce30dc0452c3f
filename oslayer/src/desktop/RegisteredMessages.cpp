// RegisterWindowMessageW: the session's table of registered messages (RegisteredMessageTable.h),
// which needs no desktop; each process keeps the numbers it has learnt.
#include <cerrno>
#include <map>
#include <stdexcept>
#include <string>

#include "base/CurrentMachine.h"
#include "base/Machine.h"
#include "base/ObjectNamespace.h"
#include "machine-core/RegisteredMessageTable.h"
#include "machine-core/SessionFolder.h"
#include "protocol/DesktopRequests.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/Text.h"
#include "os/Windows.h"

namespace os {

namespace {

// Registered names are atoms: at most 255 characters.
constexpr std::size_t MAX_NAME_CHARACTERS = 255;

struct LearntNumbers {
    PlainMutex lock;
    // By session folder and upper-cased name: a test may point the process at another machine.
    std::map<std::pair<std::string, std::wstring>, UINT> numbers GUARDED_BY(lock);
};

LearntNumbers& learnt() {
    static LearntNumbers* instance = new LearntNumbers;
    return *instance;
}

}  // namespace

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (name == nullptr || *name == L'\0' || std::char_traits<wchar_t>::length(name) > MAX_NAME_CHARACTERS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::optional<detail::CurrentMachine> machine = detail::currentMachineOrError();
    if (!machine) return 0;
    const std::string machineFolder = detail::machineRoot();
    const std::wstring text = name;
    const auto key = std::make_pair(protocol::sessionFolder(machineFolder, detail::currentSession()), toUpperUnicode(text));
    LearntNumbers& numbers = learnt();
    {
        PlainLock guard(numbers.lock);
        auto found = numbers.numbers.find(key);
        if (found != numbers.numbers.end()) return found->second;
    }
    UINT number = 0;
    try {
        const std::string folder = detail::openSessionFolder(machineFolder, detail::currentSession());
        number = detail::registeredMessageNumber(folder, text);
    } catch (const std::runtime_error&) {
        SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (number == 0) {
        // The table is full, as Windows' atom table can be.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    PlainLock guard(numbers.lock);
    numbers.numbers[key] = number;
    return number;
}

}  // namespace os
