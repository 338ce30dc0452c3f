/*
 * Finds well-known folders: the native system folder as seen by a 32-bit process, the two program
 * folders, and the common application data folder. Each is returned in upper case. The program
 * folders fall back to the system drive plus a fixed subfolder when the shell gives nothing. The
 * first three are built by a lambda passed to a function-local HeldText.
 */
#include "platform/SpecialFolders.h"

#include "HeldText.h"
#include "os/FilesByPath.h"
#include "os/Shell.h"
#include "platform/PathResolution.h"
#include "platform/PlatformInfo.h"
#include "utility/Log.h"
#include "utility/SystemStrings.h"

namespace vq {

namespace {

constexpr const wchar_t* SYSNATIVE_SUBFOLDER = L"\\SYSNATIVE";
constexpr const wchar_t* SYSTEM_DRIVE_VARIABLE = L"%SYSTEMDRIVE%";
constexpr const wchar_t* PROGRAM_FILES_SUBFOLDER = L"\\Program Files";
constexpr const wchar_t* PROGRAM_FILES_X86_SUBFOLDER = L"\\Program Files (x86)";
constexpr const wchar_t* COMMON_APPDATA_FAILED = L"Unable to get the common application data folder: 0x";

// The shell's folder in upper case; empty when the shell cannot tell it.
StackStringTempl<> shellFolder(int csidl, os::HRESULT& result) {
    wchar_t path[os::MAX_PATH] = {};
    result = os::SHGetFolderPathW(nullptr, csidl, nullptr, os::SHGFP_TYPE_CURRENT, path);
    // Only S_OK counts; any other result, S_FALSE included, gives an empty folder.
    StackStringTempl<> folder(result == os::S_OK ? path : L"");
    charUpper(folder);
    return folder;
}

StackStringTempl<> shellFolder(int csidl) {
    os::HRESULT ignored;
    return shellFolder(csidl, ignored);
}

// The system drive (%SYSTEMDRIVE%) followed by `subfolder`, in upper case; empty when the drive
// comes out empty.
StackStringTempl<> onSystemDrive(const wchar_t* subfolder) {
    // With the drive "C:", this gives "C:\PROGRAM FILES" for PROGRAM_FILES_SUBFOLDER.
    StackStringTempl<> folder = expandLeadingVariable(StackStringTempl<>(SYSTEM_DRIVE_VARIABLE));
    if (folder.empty()) return folder;
    folder.append(subfolder);
    charUpper(folder);
    return folder;
}

}  // namespace

StackStringTempl<> getSysnativeDirectory() {
    static HeldText held;
    return held.get([] {
        StackStringTempl<> folder;
        // Outside WOW64, or when the Windows folder cannot be read, the result is empty.
        if (!isWow64() || getWindowsDirectoryInto(folder) == 0) return StackStringTempl<>();
        folder.append(SYSNATIVE_SUBFOLDER);
        charUpper(folder);
        return folder;
    });
}

StackStringTempl<> getProgramFilesDirectory() {
    static HeldText held;
    return held.get([] {
        // Under WOW64 the shell tells a 32-bit process the 32-bit program folder.
        StackStringTempl<> folder = isWow64() ? StackStringTempl<>() : shellFolder(os::CSIDL_PROGRAM_FILES);
        // The shell's answer is skipped entirely under WOW64, so the drive-based fallback is used
        // there.
        return folder.empty() ? onSystemDrive(PROGRAM_FILES_SUBFOLDER) : folder;
    });
}

StackStringTempl<> getProgramFilesX86Directory() {
    static HeldText held;
    return held.get([] {
        StackStringTempl<> folder = shellFolder(os::CSIDL_PROGRAM_FILESX86);
        return folder.empty() ? onSystemDrive(PROGRAM_FILES_X86_SUBFOLDER) : folder;
    });
}

StackStringTempl<> getCommonAppDataFolder() {
    os::HRESULT result;
    StackStringTempl<> folder = shellFolder(os::CSIDL_COMMON_APPDATA, result);
    // The shell's code is logged as eight hex digits; a result of 0x1F is written as 0000001F.
    if (folder.empty()) {
        wchar_t code[9];
        std::swprintf(code, 9, L"%08X", static_cast<unsigned>(result));
        VQ_LOG_WARNING(COMMON_APPDATA_FAILED + std::wstring(code));
    }
    return folder;
}

}  // namespace vq
