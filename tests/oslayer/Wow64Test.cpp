// The system's programs are 32-bit programs: on a 64-bit machine they run under WOW64.
#include <gtest/gtest.h>

#include "os/Errors.h"
#include "os/System.h"
#include "support/TestMachine.h"

namespace {

using namespace os;

// For each machine kind a machine of that kind is made, and the current process asks whether it
// runs under WOW64: the XP machine answers FALSE and the 64-bit Windows 7 machine TRUE.
TEST(Wow64, TheMachinesArchitectureTells) {
    const std::pair<testsupport::MachineKind, BOOL> machines[] = {
        {testsupport::TestMachine::windowsXp(), FALSE},
        {testsupport::TestMachine::windows7x64(), TRUE},
    };
    for (const auto& [kind, expected] : machines) {
        testsupport::TestMachine machine(kind);
        // Starting at -1, which is neither TRUE nor FALSE, shows that the call really wrote its
        // result.
        BOOL wow64 = -1;
        ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64)) << GetLastError();
        EXPECT_EQ(wow64, expected) << kind.architecture;
    }
}

TEST(Wow64, OnlyTheProcessItselfCanBeAsked) {
    testsupport::TestMachine machine;
    BOOL wow64 = FALSE;
    // A handle other than the current process's pseudo-handle is refused with
    // ERROR_INVALID_HANDLE, and a null result pointer with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(0x104), &wow64));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
