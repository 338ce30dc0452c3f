// The Windows and system folders and the shell's special folders each kind of machine reports, and
// the failing shell queries a machine can be set up with so that callers' fallbacks are reached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Shell.h"
#include "os/SystemInfo.h"
#include "support/TestMachine.h"

namespace {

using testsupport::MachineKind;
using testsupport::TestMachine;

// Gives the Windows folder, or "<failed>" when the call returns 0. A return of MAX_PATH or more is
// the size needed rather than a length, and is also treated as a failure.
std::wstring windowsFolder() {
    wchar_t buffer[os::MAX_PATH];
    os::UINT n = os::GetSystemWindowsDirectoryW(buffer, os::MAX_PATH);
    return n == 0 || n >= os::MAX_PATH ? L"<failed>" : std::wstring(buffer, n);
}

std::wstring systemFolder() {
    wchar_t buffer[os::MAX_PATH];
    os::UINT n = os::GetSystemDirectoryW(buffer, os::MAX_PATH);
    return n == 0 || n >= os::MAX_PATH ? L"<failed>" : std::wstring(buffer, n);
}

// The folder, or the failure's HRESULT in hexadecimal.
std::wstring shellFolder(int csidl) {
    // The buffer starts filled so the check below can tell whether a failing call emptied it. No
    // expected failure in these tests carries the " with a path" suffix, so a failing query must
    // leave an empty string.
    wchar_t buffer[os::MAX_PATH] = L"untouched";
    os::HRESULT result = os::SHGetFolderPathW(nullptr, csidl, nullptr, os::SHGFP_TYPE_CURRENT, buffer);
    if (result != os::S_OK) {
        wchar_t text[16];
        // Eight upper-case hex digits, matching how the expected strings are written.
        std::swprintf(text, 16, L"0x%08X", static_cast<unsigned>(result));
        return std::wstring(text) + (buffer[0] == L'\0' ? L"" : L" with a path");
    }
    return buffer;
}

bool isFolder(const std::wstring& path) {
    // A failed lookup is rejected before the directory bit is read from it.
    os::DWORD attributes = os::GetFileAttributesW(path.c_str());
    return attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// programFilesX86 holds either a folder, or the HRESULT text that shellFolder gives when the
// machine has no such folder.
struct MachineFoldersCase {
    const char* name;
    MachineKind kind;
    const wchar_t* windows;
    const wchar_t* system;
    const wchar_t* commonAppData;
    const wchar_t* programFiles;
    const wchar_t* programFilesX86;
};

// XP answers the x86 program-folder query with the same code as the unknown CSIDL further down.
// The 64-bit kind gives the x86 folder for both program-folder queries, and the 32-bit kind gives
// plain Program Files for both.
const MachineFoldersCase MACHINES[] = {
    {"XP", TestMachine::windowsXp(), L"C:\\WINDOWS", L"C:\\WINDOWS\\system32",
     L"C:\\Documents and Settings\\All Users\\Application Data", L"C:\\Program Files", L"0x80070057"},
    {"7 x64", TestMachine::windows7x64(), L"C:\\Windows", L"C:\\Windows\\System32", L"C:\\ProgramData",
     L"C:\\Program Files (x86)", L"C:\\Program Files (x86)"},
    {"7 x86", MachineKind{"6.1", "x86", {}, false}, L"C:\\Windows", L"C:\\Windows\\System32", L"C:\\ProgramData",
     L"C:\\Program Files", L"C:\\Program Files"},
};

TEST(Folders, EachKindOfMachineReportsItsFoldersAndHasThem) {
    for (const MachineFoldersCase& expected : MACHINES) {
        SCOPED_TRACE(expected.name);
        TestMachine machine(expected.kind);
        EXPECT_EQ(windowsFolder(), expected.windows);
        EXPECT_EQ(systemFolder(), expected.system);
        EXPECT_EQ(shellFolder(os::CSIDL_COMMON_APPDATA), expected.commonAppData);
        EXPECT_EQ(shellFolder(os::CSIDL_PROGRAM_FILES), expected.programFiles);
        EXPECT_EQ(shellFolder(os::CSIDL_PROGRAM_FILESX86), expected.programFilesX86);
        // programFilesX86 is left out because on XP it is an error string, not a path.
        for (const wchar_t* folder : {expected.windows, expected.system, expected.commonAppData, expected.programFiles})
            EXPECT_TRUE(isFolder(folder)) << std::string(folder, folder + std::wcslen(folder));
    }
}

TEST(Folders, ABufferTooSmallGetsTheSizeNeededAndStaysUntouched) {
    TestMachine machine;  // C:\WINDOWS\system32: 19 characters
    wchar_t buffer[32] = L"untouched";
    // A buffer one slot short gets the size needed and keeps its text. With 20 slots, the length
    // 19, without terminator, comes back.
    EXPECT_EQ(os::GetSystemDirectoryW(buffer, 19), 20u);
    EXPECT_STREQ(buffer, L"untouched");
    EXPECT_EQ(os::GetSystemDirectoryW(nullptr, 0), 20u);
    EXPECT_EQ(os::GetSystemDirectoryW(buffer, 20), 19u);
    EXPECT_STREQ(buffer, L"C:\\WINDOWS\\system32");
    EXPECT_EQ(os::GetSystemWindowsDirectoryW(buffer, 10), 11u);
    EXPECT_EQ(os::GetSystemWindowsDirectoryW(buffer, 11), 10u);
    EXPECT_STREQ(buffer, L"C:\\WINDOWS");
}

TEST(Folders, AMachineWhoseShellQueriesFailStillHasItsSystemFolders) {
    for (MachineKind kind : {TestMachine::windowsXp(), TestMachine::windows7x64()}) {
        SCOPED_TRACE(kind.architecture);
        // kind is a copy on each pass, so setting the flag does not change the kinds the loop was
        // built from.
        kind.shellFolderQueriesFail = true;
        TestMachine machine(kind);
        for (int csidl : {os::CSIDL_COMMON_APPDATA, os::CSIDL_PROGRAM_FILES, os::CSIDL_PROGRAM_FILESX86})
            EXPECT_EQ(shellFolder(csidl), L"0x80004005") << csidl;
        EXPECT_NE(systemFolder(), L"<failed>");
        EXPECT_NE(windowsFolder(), L"<failed>");
    }
}

TEST(Folders, TheShellRefusesWhatItDoesNotKnow) {
    TestMachine machine;
    // A CSIDL outside the ones the shell serves.
    const int CSIDL_APPDATA = 26;
    EXPECT_EQ(shellFolder(CSIDL_APPDATA), L"0x80070057");
    wchar_t buffer[os::MAX_PATH];
    // The CSIDL is valid here, so the refusal comes from the flags value or from the missing
    // buffer.
    EXPECT_EQ(os::SHGetFolderPathW(nullptr, os::CSIDL_COMMON_APPDATA, nullptr, 7, buffer), os::E_INVALIDARG);
    EXPECT_EQ(os::SHGetFolderPathW(nullptr, os::CSIDL_COMMON_APPDATA, nullptr, os::SHGFP_TYPE_CURRENT, nullptr),
              os::E_INVALIDARG);
}

TEST(Folders, WithoutAMachineTheFolderQueriesFail) {
    std::optional<std::string> root;
    if (const char* value = std::getenv("OSLAYER_ROOT")) root = value;
    // With OSLAYER_ROOT removed and no TestMachine alive, the calls have no machine. EXPECT rather
    // than ASSERT is used so the restore at the end is always reached.
    unsetenv("OSLAYER_ROOT");
    wchar_t buffer[os::MAX_PATH];
    EXPECT_EQ(os::GetSystemDirectoryW(buffer, os::MAX_PATH), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(os::SHGetFolderPathW(nullptr, os::CSIDL_COMMON_APPDATA, nullptr, 0, buffer), os::E_FAIL);
    if (root) setenv("OSLAYER_ROOT", root->c_str(), 1);
}

}  // namespace
