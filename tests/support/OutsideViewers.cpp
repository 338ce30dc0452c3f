/*
 * Sets up outside viewers in a test machine. It symlinks the help viewer and browser programs into
 * the machine's drive_c tree and registers them in HKEY_CLASSES_ROOT as the open commands for .chm
 * files and http links.
 */
#include "OutsideViewers.h"

#include <filesystem>
#include <stdexcept>

#include "os/Errors.h"
#include "os/Registry.h"
#include "os/Text.h"

namespace testsupport {

namespace {

void setDefaultValue(const std::wstring& path, const std::wstring& value) {
    os::UniqueRegistryKey key;
    if (os::RegCreateKeyExW(os::HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                            os::KEY_ALL_ACCESS, nullptr, key.out(), nullptr) != os::ERROR_SUCCESS)
        throw std::runtime_error("cannot create HKEY_CLASSES_ROOT\\" + os::wideToUtf8(path));
    // REG_SZ data is UTF-16LE text ending in a wide NUL, which is why two zero bytes are appended
    // and counted in the size.
    const std::string data = os::toUtf16le(value) + std::string(2, '\0');
    if (os::RegSetValueExW(key.get(), L"", 0, os::REG_SZ, reinterpret_cast<const os::BYTE*>(data.data()),
                           static_cast<os::DWORD>(data.size())) != os::ERROR_SUCCESS)
        throw std::runtime_error("cannot set HKEY_CLASSES_ROOT\\" + os::wideToUtf8(path));
}

void linkProgram(const std::string& machineRoot, const std::string& relative, const char* program) {
    const std::filesystem::path place = std::filesystem::path(machineRoot) / relative;
    std::filesystem::create_directories(place.parent_path());
    // create_symlink throws when the place already exists, so installing twice into one machine
    // fails.
    std::filesystem::create_symlink(program, place);
}

}  // namespace

void installOutsideViewers(const std::string& machineRoot) {
    linkProgram(machineRoot, "drive_c/Windows/hh.exe", HELP_VIEWER_PROGRAM);
    linkProgram(machineRoot, "drive_c/Program Files/Web Browser/browser.exe", BROWSER_PROGRAM);
    setDefaultValue(L".chm", L"chm.file");
    // The help file's %1 is left unquoted, while the http command quotes its %1.
    setDefaultValue(L"chm.file\\shell\\open\\command", L"\"" + HELP_VIEWER_PATH + L"\" %1");
    setDefaultValue(L"http\\shell\\open\\command", L"\"" + BROWSER_PATH + L"\" \"%1\"");
}

}  // namespace testsupport
