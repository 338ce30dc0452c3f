// The application event log as a text file of the machine (EventLog.h).
#include "os/EventLog.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "base/HostErrors.h"
#include "base/HostFiles.h"
#include "base/Machine.h"
#include "base/Win32Result.h"
#include "os/Errors.h"
#include "os/Text.h"

namespace os {

// What an event source handle points to. RegisterEventSourceW allocates one holding the source
// name, and DeregisterEventSource deletes it.
struct EventSourceTag {
    std::wstring name;
};

namespace {

constexpr const char* EVENT_LOG_FOLDER = "eventlog";
constexpr const char* APPLICATION_LOG = "Application.log";

// One event is one line: tabs separate the fields, so neither may appear inside one.
std::string fieldText(const std::wstring& text) {
    std::wstring flat = text;
    for (wchar_t& c : flat)
        if (c == L'\t' || c == L'\r' || c == L'\n') c = L' ';
    return wideToUtf8(flat);
}

}  // namespace

EVENT_SOURCE_HANDLE RegisterEventSourceW(LPCWSTR serverName, LPCWSTR sourceName) {
    // Only the local machine is served. A non-empty server name is rejected, and so is a null or
    // empty source name.
    if ((serverName != nullptr && *serverName != 0) || sourceName == nullptr || *sourceName == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return new EventSourceTag{sourceName};
}

BOOL DeregisterEventSource(EVENT_SOURCE_HANDLE source) {
    if (source == nullptr) return detail::reportResult(ERROR_INVALID_HANDLE);
    delete source;
    return TRUE;
}

BOOL ReportEventW(EVENT_SOURCE_HANDLE source, WORD type, WORD category, DWORD eventId, void*, WORD stringCount,
                  DWORD, LPCWSTR* strings, void*) {
    if (source == nullptr) return detail::reportResult(ERROR_INVALID_HANDLE);
    if (stringCount > 0 && strings == nullptr) return detail::reportResult(ERROR_INVALID_PARAMETER);
    // The fields are, in order: source, type, category, event id, then each string. Source "App",
    // type 4, category 0, id 1000 and one string "x" give "App\t4\t0\t1000\tx".
    std::string line = fieldText(source->name) + "\t" + std::to_string(type) + "\t" + std::to_string(category) +
                       "\t" + std::to_string(eventId);
    // A null string still takes a field, as an empty one, so field positions stay fixed.
    for (WORD i = 0; i < stringCount; ++i) line += "\t" + fieldText(strings[i] != nullptr ? strings[i] : L"");
    line += "\n";

    const std::string folder = detail::joinHost(detail::machineRoot(), EVENT_LOG_FOLDER);
    // The folder is created on each report if needed; one that already exists is not an error.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return detail::reportResult(detail::win32ErrorFromErrno(errno));
    const std::string path = detail::joinHost(folder, APPLICATION_LOG);
    // appendLine returns zero on success, otherwise a Win32 code passed on as the last error.
    if (DWORD failed = detail::appendLine(path, line)) return detail::reportResult(failed);
    return TRUE;
}

}  // namespace os
