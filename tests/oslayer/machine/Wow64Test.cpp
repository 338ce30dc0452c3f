// WOW64 as the system's 32-bit programs meet it: IsWow64Process, found at run time in kernel32.dll
// where the machine's Windows has it, and the file system's view of the system folders on a 64-bit
// machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/FilesByPath.h"
#include "os/Modules.h"
#include "os/Processes.h"
#include "os/SystemInfo.h"
#include "os/System.h"
#include "support/TestMachine.h"

namespace {

using testsupport::MachineKind;
using testsupport::TestMachine;
using IsWow64ProcessFunction = os::BOOL (*)(os::HANDLE, os::BOOL*);

// "missing", "failed", "false" or "true", as a caller that looks the function up learns it.
std::string askIsWow64(const wchar_t* module) {
    // The name is passed as a caller would pass it. A null handle ends the lookup before any
    // function is asked for.
    os::HMODULE kernel32 = os::GetModuleHandleW(module);
    if (kernel32 == nullptr) return "no module";
    auto function = reinterpret_cast<IsWow64ProcessFunction>(os::GetProcAddress(kernel32, "IsWow64Process"));
    // Only a null address with ERROR_PROC_NOT_FOUND counts as "missing". Any other lookup error
    // gets its own answer, so it cannot pass for a Windows that lacks the function.
    if (function == nullptr) return os::GetLastError() == os::ERROR_PROC_NOT_FOUND ? "missing" : "lookup failed";
    // Starts as FALSE, so the answer reads "false" unless the call sets it.
    os::BOOL wow64 = os::FALSE;
    if (!function(os::GetCurrentProcess(), &wow64)) return "failed";
    return wow64 ? "true" : "false";
}

TEST(Wow64Process, IsFoundWhereTheMachinesWindowsHasItAndAnswersForItsArchitecture) {
    // Each case names a machine and the answer askIsWow64 gives there. The 64-bit machines answer
    // "true" and the 32-bit ones "false", and on version 5.0 the lookup itself finds nothing.
    struct Case {
        MachineKind kind;
        const char* answer;
    } cases[] = {
        {TestMachine::windowsXp(), "false"},                   // XP SP3
        {TestMachine::windows7x64(), "true"},
        {MachineKind{"6.0", "x86", {}, false}, "false"},
        {MachineKind{"5.0", "x86", {}, false}, "missing"},     // Windows 2000
        {MachineKind{"5.2", "x64", {}, false}, "true"},        // Server 2003 SP2
    };
    for (const Case& expected : cases) {
        // The trace names both version and architecture, so a failing case shows which machine it
        // ran on.
        SCOPED_TRACE(expected.kind.windowsVersion + " " + expected.kind.architecture);
        TestMachine machine(expected.kind);
        EXPECT_EQ(askIsWow64(L"kernel32.dll"), expected.answer);
    }
}

// Module names match regardless of case or a missing ".dll". The full path in System32 or SysWOW64
// finds the same module, while a path elsewhere fails with ERROR_MOD_NOT_FOUND.
TEST(Wow64Process, KernelIsKnownByNameAndByItsPathInTheSystemFolder) {
    TestMachine machine(TestMachine::windows7x64());
    EXPECT_EQ(askIsWow64(L"KERNEL32"), "true");
    EXPECT_EQ(askIsWow64(L"C:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL"), "true");
    EXPECT_EQ(askIsWow64(L"C:\\Windows\\SysWOW64\\kernel32.dll"), "true");
    EXPECT_EQ(askIsWow64(L"C:\\kernel32.dll"), "no module");
    EXPECT_EQ(os::GetLastError(), os::ERROR_MOD_NOT_FOUND);
    os::HMODULE kernel32 = os::GetModuleHandleW(L"kernel32.dll");
    // A near-miss function name is not found. IsWow64Process called directly rejects a handle that
    // was never opened.
    EXPECT_EQ(os::GetProcAddress(kernel32, "IsWow64Processes"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_PROC_NOT_FOUND);
    os::BOOL wow64 = os::FALSE;
    EXPECT_FALSE(os::IsWow64Process(reinterpret_cast<os::HANDLE>(0x1234), &wow64));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
}

// Reads the file straight from the host side of the machine's drive, outside the redirection under
// test. A file that cannot be opened gives an empty string.
std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the file through the OS layer, so the path passes through redirection. CREATE_NEW makes
// the call fail if the file already exists. The handle is closed whatever the write did, and
// success needs every byte written.
bool writeThrough(const std::wstring& path, const std::string& text) {
    os::HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_NEW, 0, nullptr);
    if (file == os::INVALID_HANDLE_VALUE) return false;
    os::DWORD written = 0;
    bool ok = os::WriteFile(file, text.data(), static_cast<os::DWORD>(text.size()), &written, nullptr);
    os::CloseHandle(file);
    return ok && written == text.size();
}

// On a 64-bit machine a write to System32 lands in the host's SysWOW64 folder and leaves System32
// untouched, while Sysnative, in any case, reaches the real System32.
TEST(Wow64FileSystem, System32ShowsThe32BitFolderAndSysnativeTheNativeOne) {
    TestMachine machine(TestMachine::windows7x64());
    ASSERT_TRUE(writeThrough(L"C:\\Windows\\System32\\drivers\\kwz32.sys", "32"));
    EXPECT_EQ(readHostFile(machine.hostPath("drive_c/Windows/SysWOW64/drivers/kwz32.sys")), "32");
    EXPECT_FALSE(std::filesystem::exists(machine.hostPath("drive_c/Windows/System32/drivers/kwz32.sys")));

    ASSERT_TRUE(writeThrough(L"c:\\windows\\SYSNATIVE\\drivers\\kwz64.sys", "64"));
    EXPECT_EQ(readHostFile(machine.hostPath("drive_c/Windows/System32/drivers/kwz64.sys")), "64");
    EXPECT_EQ(os::GetFileAttributesW(L"C:\\Windows\\System32\\drivers\\kwz64.sys"), os::INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(os::GetFileAttributesW(L"\\\\?\\C:\\Windows\\Sysnative\\drivers\\kwz64.sys"), os::INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(os::GetFileAttributesW(L"\\\\?\\C:\\Windows\\System32\\drivers\\kwz32.sys"), os::INVALID_FILE_ATTRIBUTES);
    // The 32-bit folder is also reached by its own name, and other folders stay where they are.
    EXPECT_NE(os::GetFileAttributesW(L"C:\\Windows\\SysWOW64\\drivers\\kwz32.sys"), os::INVALID_FILE_ATTRIBUTES);
    // A name that only begins with System32 is no system folder, so it is written where it says.
    ASSERT_TRUE(writeThrough(L"C:\\Windows\\System32x.txt", "x"));
    EXPECT_TRUE(std::filesystem::exists(machine.hostPath("drive_c/Windows/System32x.txt")));
}

// The default machine redirects nothing: System32 is written as named, and Sysnative is not there,
// so a lookup through it fails with ERROR_PATH_NOT_FOUND.
TEST(Wow64FileSystem, A32BitMachineRedirectsNothingAndHasNoSysnative) {
    TestMachine machine;
    ASSERT_TRUE(writeThrough(L"C:\\WINDOWS\\system32\\drivers\\kwz.sys", "x"));
    EXPECT_TRUE(std::filesystem::exists(machine.hostPath("drive_c/WINDOWS/system32/drivers/kwz.sys")));
    EXPECT_EQ(os::GetFileAttributesW(L"C:\\WINDOWS\\Sysnative\\drivers\\kwz.sys"), os::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(os::GetLastError(), os::ERROR_PATH_NOT_FOUND);
}

}  // namespace
