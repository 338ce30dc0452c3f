/*
 * Maps a kernel object name to a host folder and file of the machine. The namespace prefix picks
 * either the Global folder or the session's folder, and the rest of the name is checked and
 * escaped byte by byte into one host file name. The session is read from the environment at each
 * call.
 */
#include "base/ObjectNamespace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "base/Machine.h"
#include "os/Errors.h"
#include "os/Text.h"

namespace os::detail {

namespace {

constexpr wchar_t GLOBAL_PREFIX[] = L"Global\\";
constexpr wchar_t LOCAL_PREFIX[] = L"Local\\";
constexpr const char* GLOBAL_FOLDER = "Global";
constexpr const char* SESSION_FOLDER_PREFIX = "Session_";
constexpr DWORD SERVICES_SESSION = 0;
constexpr std::size_t MAX_NAME_LENGTH = 260;  // MAX_PATH
constexpr std::size_t MAX_FILE_NAME_BYTES = 255;

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

bool isScalarValue(wchar_t unit) {
    auto c = static_cast<std::uint32_t>(unit);
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// A leading "." is escaped so that names such as "." and ".." still map to a file of their own.
bool needsEscape(unsigned char byte, bool first) {
    return byte < 0x20 || byte == 0x7F || byte == '%' || byte == '/' || (first && byte == '.');
}

std::string escapedFileName(const std::wstring& name) {
    std::string file;
    const std::string bytes = wideToUtf8(name);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (needsEscape(byte, i == 0)) {
            char escaped[4];
            // The buffer holds "%", two hex digits and the terminator, so "a/b" becomes "a%2Fb".
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            file += escaped;
        } else {
            file += static_cast<char>(byte);
        }
    }
    return file;
}

}  // namespace

DWORD currentSession() {
    const char* value = std::getenv(SESSION_VARIABLE);
    if (value == nullptr || *value == '\0') return DEFAULT_SESSION;
    char* end = nullptr;
    unsigned long session = std::strtoul(value, &end, 10);
    // Trailing text falls back to the default session; for example, "2x" leaves end at "x" and
    // gives session 1.
    return (*end == '\0' && session <= 0xFFFFFFFFul) ? static_cast<DWORD>(session) : DEFAULT_SESSION;
}

DWORD locateNamedObject(const std::wstring& name, ObjectLocation& out) {
    std::wstring local = name;
    bool global = false;
    if (startsWith(name, GLOBAL_PREFIX)) {
        local = name.substr(std::char_traits<wchar_t>::length(GLOBAL_PREFIX));
        global = true;
    } else if (startsWith(name, LOCAL_PREFIX)) {
        local = name.substr(std::char_traits<wchar_t>::length(LOCAL_PREFIX));
    }
    // This limit counts the whole name, prefix included, while the checks below see only the part
    // after the prefix.
    if (name.size() > MAX_NAME_LENGTH) return ERROR_FILENAME_EXCED_RANGE;
    if (local.empty() || local.find(L'\\') != std::wstring::npos) return ERROR_INVALID_NAME;
    for (wchar_t unit : local)
        if (unit == L'\0' || !isScalarValue(unit)) return ERROR_INVALID_NAME;

    std::string file = escapedFileName(local);
    // The length is measured after escaping, where each escaped byte counts three: 85 "%"
    // characters give 255 bytes and pass, while 86 give 258 and fail.
    if (file.size() > MAX_FILE_NAME_BYTES) return ERROR_FILENAME_EXCED_RANGE;

    std::string root;
    try {
        root = machineRoot();
    } catch (const std::runtime_error&) {
        return ERROR_PATH_NOT_FOUND;
    }
    const DWORD session = currentSession();
    // In session 0 a plain or "Local\" name also lands in Global, so there "Local\X" and
    // "Global\X" are the same file.
    std::string folder = (global || session == SERVICES_SESSION)
                             ? std::string(GLOBAL_FOLDER)
                             : SESSION_FOLDER_PREFIX + std::to_string(session);
    out.folder = root + "/" + OBJECTS_FOLDER + "/" + folder;
    out.file = std::move(file);
    return ERROR_SUCCESS;
}

}  // namespace os::detail
