// A registry key made with a security descriptor: what the descriptor allows replaces what the key's
// place would allow, for the key and for the keys made below it later. The users here are child
// processes under another uid.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "os/Errors.h"
#include "os/Registry.h"
#include "os/Security.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/TestMachine.h"

namespace {

using testsupport::TestMachine;

// BELOW is created after GUARDED and without a descriptor of its own, so any refusal on it comes
// from the parent's guard. OPEN is a sibling that has no descriptor.
const std::wstring GUARDED = L"SOFTWARE\\KWZ\\Guarded";
const std::wstring BELOW = GUARDED + L"\\Below";
const std::wstring OPEN = L"SOFTWARE\\KWZ\\Open";

// The system account and administrators may do everything; nobody else anything.
constexpr const wchar_t* ADMINISTRATORS_ONLY = L"D:(A;;GA;;;SY)(A;;GA;;;BA)";

// Returns the first failing status: the conversion error from GetLastError, then the create
// status, then the status of writing the DWORD 7 as "v". Readers need that value to have something
// to query. A null descriptorText creates the key with no security attributes.
os::LONG createKey(const std::wstring& path, const wchar_t* descriptorText) {
    os::PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (descriptorText != nullptr &&
        !os::ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptorText, os::SDDL_REVISION_1, &descriptor,
                                                                  nullptr))
        return static_cast<os::LONG>(os::GetLastError());
    // The last field, FALSE, means handles from this create are not inherited by child processes.
    os::SECURITY_ATTRIBUTES attributes{sizeof(os::SECURITY_ATTRIBUTES), descriptor, os::FALSE};
    os::UniqueRegistryKey key;
    const os::LONG status =
        os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                            os::KEY_ALL_ACCESS, descriptor ? &attributes : nullptr, key.out(), nullptr);
    // The descriptor is freed before the status is checked, so a failed create does not skip the
    // release.
    os::LocalFree(descriptor);
    if (status != os::ERROR_SUCCESS) return status;
    const os::DWORD value = 7;
    return os::RegSetValueExW(key.get(), L"v", 0, os::REG_DWORD, reinterpret_cast<const os::BYTE*>(&value),
                              sizeof value);
}

// A refusal from either the open or the query comes back as the same LONG, which the child turns
// into its exit status.
os::LONG readValue(const std::wstring& path) {
    os::UniqueRegistryKey key;
    os::LONG status = os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, os::KEY_READ, key.out());
    if (status != os::ERROR_SUCCESS) return status;
    os::DWORD value = 0;
    os::DWORD size = sizeof value;
    return os::RegQueryValueExW(key.get(), L"v", nullptr, nullptr, reinterpret_cast<os::BYTE*>(&value), &size);
}

// Runs in a child process. It takes the path as UTF-8 in its first argument and exits with
// readValue's status.
KWZ_CHILD_MAIN(ReadGuardedValue) { return static_cast<int>(readValue(os::utf8ToWide(arguments.at(0)))); }

TEST(GuardedKey, AnAdministratorsOnlyKeyRefusesOrdinaryUsersAndPassesItsGuardToKeysBelow) {
    if (os::GetCurrentUserId() != 0) GTEST_SKIP() << "runs children under other accounts: needs root";
    // nobodyIsAdministrator lists NOBODY_UID among the machine's administrators. status is the
    // exit status the child must produce.
    struct Row {
        bool nobodyIsAdministrator;
        std::wstring path;
        int status;
    };
    // As an ordinary user, nobody is refused both GUARDED and the later BELOW but reads OPEN. Once
    // listed as an administrator, it reads both guarded keys.
    const Row rows[] = {
        {false, GUARDED, static_cast<int>(os::ERROR_ACCESS_DENIED)},
        {false, BELOW, static_cast<int>(os::ERROR_ACCESS_DENIED)},
        {false, OPEN, 0},
        {true, GUARDED, 0},
        {true, BELOW, 0},
    };
    for (const Row& row : rows) {
        testsupport::MachineKind kind;
        if (row.nobodyIsAdministrator) kind.administrators = {std::to_string(testsupport::NOBODY_UID)};
        // Each row builds its own TestMachine from its kind and creates the three keys in it
        // before running the child.
        TestMachine machine(kind);
        ASSERT_EQ(createKey(GUARDED, ADMINISTRATORS_ONLY), os::ERROR_SUCCESS);
        ASSERT_EQ(createKey(BELOW, nullptr), os::ERROR_SUCCESS);
        ASSERT_EQ(createKey(OPEN, nullptr), os::ERROR_SUCCESS);
        EXPECT_EQ(readValue(GUARDED), os::ERROR_SUCCESS) << "the system account may";
        EXPECT_EQ(machine.runChild("ReadGuardedValue", {os::wideToUtf8(row.path)}, testsupport::NOBODY_UID), row.status)
            << os::wideToUtf8(row.path) << " " << row.nobodyIsAdministrator;
    }
}

TEST(GuardedKey, AnExistingKeyKeepsItsOwnAccessAndAForeignDescriptorIsRefused) {
    if (os::GetCurrentUserId() != 0) GTEST_SKIP() << "runs children under other accounts: needs root";
    TestMachine machine;
    ASSERT_EQ(createKey(OPEN, nullptr), os::ERROR_SUCCESS);
    // OPEN already exists, so this create opens it and returns success while ignoring
    // ADMINISTRATORS_ONLY.
    ASSERT_EQ(createKey(OPEN, ADMINISTRATORS_ONLY), os::ERROR_SUCCESS);
    EXPECT_EQ(machine.runChild("ReadGuardedValue", {os::wideToUtf8(OPEN)}, testsupport::NOBODY_UID), 0)
        << "opened, not made: the descriptor is not taken";
    os::UniqueRegistryKey key;
    int notADescriptor = 0;
    // The attributes point at an int instead of a converted descriptor, and the create must reject
    // them with ERROR_INVALID_PARAMETER.
    os::SECURITY_ATTRIBUTES foreign{sizeof(os::SECURITY_ATTRIBUTES), &notADescriptor, os::FALSE};
    EXPECT_EQ(os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ\\Foreign", 0, nullptr,
                                  os::REG_OPTION_NON_VOLATILE, os::KEY_ALL_ACCESS, &foreign, key.out(), nullptr),
              os::ERROR_INVALID_PARAMETER);
}

}  // namespace
