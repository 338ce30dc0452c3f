// The groups a process's token lists: what a program reads to learn whether its account is an
// administrator. The child runs under the account the row names and exits 1 when its token lists
// Administrators (S-1-5-32-544), 0 when it does not, and 2 and more when a call misbehaves.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/Errors.h"
#include "os/Security.h"
#include "os/Processes.h"
#include "os/System.h"
#include "os/UniqueHandle.h"
#include "support/ChildProcess.h"
#include "support/TestMachine.h"

namespace {

using testsupport::TestMachine;

// Reads the buffer as a TOKEN_GROUPS, so it must come from a successful GetTokenInformation call
// for the TokenGroups class.
bool holdsGroup(const std::vector<os::BYTE>& buffer, os::PSID group) {
    const auto* groups = reinterpret_cast<const os::TOKEN_GROUPS*>(buffer.data());
    for (os::DWORD i = 0; i < groups->GroupCount; ++i)
        if (os::EqualSid(groups->Groups[i].Sid, group)) return true;
    return false;
}

// Codes 2 to 5 name the step that failed, and 6 means a group list without Everyone. A result of 0
// therefore comes only from a list that was read and lacked Administrators.
KWZ_CHILD_MAIN(ListsAdministrators) {
    os::UniqueKernelHandle token;
    if (!os::OpenProcessToken(os::GetCurrentProcess(), os::TOKEN_QUERY, token.out())) return 2;
    os::DWORD size = 0;
    // Asking with no buffer must fail with ERROR_INSUFFICIENT_BUFFER and report the size. A
    // success or a zero size counts as a misbehaving call.
    if (os::GetTokenInformation(token.get(), os::TokenGroups, nullptr, 0, &size) ||
        os::GetLastError() != os::ERROR_INSUFFICIENT_BUFFER || size == 0)
        return 3;
    std::vector<os::BYTE> buffer(size);
    if (!os::GetTokenInformation(token.get(), os::TokenGroups, buffer.data(), size, &size)) return 4;

    os::PSID administrators = nullptr;
    os::PSID everyone = nullptr;
    // Administrators is built from two subauthorities in the NT authority. Everyone is built from
    // a single subauthority, 0, in the world authority.
    if (!os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 2, os::SECURITY_BUILTIN_DOMAIN_RID,
                                      os::DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators) ||
        !os::AllocateAndInitializeSid(&os::SECURITY_WORLD_SID_AUTHORITY, 1, 0, 0, 0, 0, 0, 0, 0, 0, &everyone))
        return 5;
    const bool listsEveryone = holdsGroup(buffer, everyone);
    const bool listsAdministrators = holdsGroup(buffer, administrators);
    // Both SIDs are freed once compared, before either of the returns that follow.
    os::FreeSid(administrators);
    os::FreeSid(everyone);
    if (!listsEveryone) return 6;
    return listsAdministrators ? 1 : 0;
}

TEST(TokenGroups, ListAdministratorsForTheSystemAccountAndTheAccountsTheMachineNames) {
    if (os::GetCurrentUserId() != 0) GTEST_SKIP() << "runs children under other accounts: needs root";
    struct Row {
        std::vector<std::string> administrators;
        std::optional<uid_t> account;
        int listsAdministrators;
    };
    // The administrators list holds uids as text. The system account is reported as an
    // administrator even with an empty list, while NOBODY_UID is one only in the row that names
    // it.
    const Row rows[] = {
        {{}, std::nullopt, 1},                                    // the system account
        {{}, testsupport::NOBODY_UID, 0},                         // an ordinary user
        {{std::to_string(testsupport::NOBODY_UID)}, testsupport::NOBODY_UID, 1},  // listed in machine.conf
    };
    for (const Row& row : rows) {
        // A fresh kind on each row, so one row's administrators do not reach the next.
        testsupport::MachineKind kind = TestMachine::windows7x64();
        kind.administrators = row.administrators;
        TestMachine machine(kind);
        // The account, or 0 for the system account, tags a failure.
        EXPECT_EQ(machine.runChild("ListsAdministrators", {}, row.account), row.listsAdministrators)
            << (row.account ? *row.account : 0);
    }
}

TEST(TokenGroups, ATokenWithoutQueryRightsAndOtherClassesAreRefused) {
    os::UniqueKernelHandle token;
    ASSERT_TRUE(os::OpenProcessToken(os::GetCurrentProcess(), os::TOKEN_ADJUST_PRIVILEGES, token.out()));
    os::DWORD size = 0;
    // The token was opened without TOKEN_QUERY, so the groups cannot be read.
    EXPECT_FALSE(os::GetTokenInformation(token.get(), os::TokenGroups, nullptr, 0, &size));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
    // Same token, yet class 1 gets ERROR_INVALID_PARAMETER rather than ERROR_ACCESS_DENIED: the
    // class is refused before access is checked.
    EXPECT_FALSE(os::GetTokenInformation(token.get(), static_cast<os::TOKEN_INFORMATION_CLASS>(1), nullptr, 0, &size));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

TEST(Sids, AreEqualOnlyWithTheSameAuthorityAndSubauthorities) {
    os::PSID first = nullptr, same = nullptr, other = nullptr, shorter = nullptr;
    ASSERT_TRUE(os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 2, 32, 544, 0, 0, 0, 0, 0, 0, &first));
    ASSERT_TRUE(os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 2, 32, 544, 9, 0, 0, 0, 0, 0, &same));
    ASSERT_TRUE(os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 2, 32, 545, 0, 0, 0, 0, 0, 0, &other));
    ASSERT_TRUE(os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 1, 32, 0, 0, 0, 0, 0, 0, 0, &shorter));
    EXPECT_TRUE(os::EqualSid(first, same)) << "subauthorities past the count do not count";
    EXPECT_FALSE(os::EqualSid(first, other));
    // The first subauthority matches, but a count of 1 against 2 makes the SIDs differ.
    EXPECT_FALSE(os::EqualSid(first, shorter));
    os::PSID none = nullptr;
    // A count of 9 is more than the eight subauthority arguments can fill.
    EXPECT_FALSE(os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 9, 0, 0, 0, 0, 0, 0, 0, 0, &none));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    for (os::PSID sid : {first, same, other, shorter}) os::FreeSid(sid);
}

}  // namespace
