// The 32- and 64-bit views of the registry. The system's programs are 32-bit: without a view flag
// they see the 32-bit view, which on a 64-bit machine shows HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node
// as SOFTWARE.
#include <gtest/gtest.h>

#include "oslayer/RegistryTestSupport.h"
#include "support/TestMachine.h"

namespace {

using namespace registrytest;
using os::HKEY_CURRENT_USER;
using os::HKEY_LOCAL_MACHINE;
using os::KEY_WOW64_32KEY;
using os::KEY_WOW64_64KEY;

// PRODUCT_32 names the same key as PRODUCT through Wow6432Node, in different case: the reads below
// find one key through either path, so the view's path matching ignores case.
const std::wstring PRODUCT = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN";
const std::wstring PRODUCT_32 = L"SOFTWARE\\WOW6432NODE\\KWZ\\KWZ TPN\\TPN";
const std::string DATA = sz(L"C:\\ProgramData\\KWZ TPN\\TPN");

TEST(RegistryViewsOn64BitMachine, SoftwareOfThe32BitViewIsWow6432Node) {
    testsupport::TestMachine machine(testsupport::TestMachine::windows7x64());
    // Without a view flag the write goes to the 32-bit view, so on this machine the value lands
    // under SOFTWARE\Wow6432Node.
    ASSERT_EQ(write(HKEY_LOCAL_MACHINE, PRODUCT, L"AppDataDirectory", os::REG_SZ, DATA), 0);

    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, PRODUCT, L"AppDataDirectory", KEY_WOW64_32KEY).second.data, DATA);
    // The 64-bit view reaches the 32-bit key only through the explicit Wow6432Node path.
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, PRODUCT_32, L"AppDataDirectory", KEY_WOW64_64KEY).second.data, DATA);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, PRODUCT, L"AppDataDirectory", KEY_WOW64_64KEY).first, os::ERROR_FILE_NOT_FOUND)
        << "the 64-bit view is separate";
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, PRODUCT_32, L"AppDataDirectory", KEY_WOW64_32KEY).second.data, DATA)
        << "a path that names Wow6432Node is not redirected twice";

    // A value written only in the 64-bit view is not visible in the default view, which is the
    // 32-bit one.
    ASSERT_EQ(write(HKEY_LOCAL_MACHINE, PRODUCT, L"Only64", os::REG_DWORD, "abcd", KEY_WOW64_64KEY), 0);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, PRODUCT, L"Only64").first, os::ERROR_FILE_NOT_FOUND);
}

TEST(RegistryViewsOn64BitMachine, OpeningSoftwareItselfIn32BitViewGivesWow6432Node) {
    testsupport::TestMachine machine(testsupport::TestMachine::windows7x64());
    Key software;
    // Opening SOFTWARE with no view flag gives a handle to Wow6432Node, so a write relative to
    // that handle is found under SOFTWARE\Wow6432Node\KWZ in the 64-bit view.
    ASSERT_EQ(open(HKEY_LOCAL_MACHINE, L"SOFTWARE", software, os::KEY_ALL_ACCESS), 0);
    ASSERT_EQ(write(software.get(), L"KWZ", L"v", os::REG_DWORD, "abcd"), 0);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\KWZ", L"v", KEY_WOW64_64KEY).first, 0);
}

TEST(RegistryViewsOn64BitMachine, OnlySoftwareIsRedirected) {
    testsupport::TestMachine machine(testsupport::TestMachine::windows7x64());
    // Keys outside HKEY_LOCAL_MACHINE\SOFTWARE, such as this SYSTEM path and this path under
    // HKEY_CURRENT_USER, are shared: a write in the default view is read back in the 64-bit view.
    const std::wstring parameters = L"SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters";
    ASSERT_EQ(write(HKEY_LOCAL_MACHINE, parameters, L"NamePrefix", os::REG_SZ, sz(L"KWZ")), 0);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, parameters, L"NamePrefix", KEY_WOW64_64KEY).second.data, sz(L"KWZ"));
    ASSERT_EQ(write(HKEY_CURRENT_USER, PRODUCT + L"\\Ui", L"ShowMalwareRemoved", os::REG_DWORD, "abcd"), 0);
    EXPECT_EQ(read(HKEY_CURRENT_USER, PRODUCT + L"\\Ui", L"ShowMalwareRemoved", KEY_WOW64_64KEY).first, 0);
}

TEST(RegistryViewsOn64BitMachine, DeletingAKeyWorksInTheViewAskedFor) {
    testsupport::TestMachine machine(testsupport::TestMachine::windows7x64());
    // The same path exists once in each view, so the two deletes below can be checked separately.
    ASSERT_EQ(write(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ", L"v", os::REG_DWORD, "abcd", KEY_WOW64_64KEY), 0);
    ASSERT_EQ(write(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ", L"v", os::REG_DWORD, "abcd"), 0);
    // RegDeleteKeyExW with the 64-bit flag removes only the 64-bit key, and RegDeleteKeyW without
    // a flag then removes the 32-bit one.
    EXPECT_EQ(os::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ", KEY_WOW64_64KEY, 0), 0);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ", L"v").first, 0) << "the 32-bit key stays";
    EXPECT_EQ(os::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ"), 0);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ", L"v").first, os::ERROR_FILE_NOT_FOUND);
}

TEST(RegistryViewsOn32BitMachine, BothViewsAreTheSameAndThereIsNoWow6432Node) {
    testsupport::TestMachine machine(testsupport::TestMachine::windowsXp());
    // On a 32-bit machine both flags reach the same single view, and a path naming Wow6432Node is
    // taken literally, so it is not found.
    ASSERT_EQ(write(HKEY_LOCAL_MACHINE, PRODUCT, L"AppDataDirectory", os::REG_SZ, DATA, KEY_WOW64_32KEY), 0);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, PRODUCT, L"AppDataDirectory", KEY_WOW64_64KEY).second.data, DATA);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, PRODUCT, L"AppDataDirectory").second.data, DATA);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, PRODUCT_32, L"AppDataDirectory", KEY_WOW64_32KEY).first,
              os::ERROR_FILE_NOT_FOUND);
}

}  // namespace
