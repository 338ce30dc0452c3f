// Access to the registry follows the caller's account, which the daemon learns from the socket:
// users read HKEY_LOCAL_MACHINE and write only their own hive; administrators and the system
// account may do everything. The user here is a child process under another uid.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "oslayer/RegistryTestSupport.h"
#include "support/TestMachine.h"

namespace {

using namespace registrytest;
using os::HKEY_CURRENT_USER;
using os::HKEY_LOCAL_MACHINE;
using os::LONG;

const std::wstring MACHINE_KEY = L"SOFTWARE\\KWZ";
const std::wstring LEAF = L"SOFTWARE\\KWZ\\Leaf";
const std::wstring USER_KEY = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui";

// Maps an action name to a call that returns its registry status. The child looks its argument up
// here, so parent and child share one list of actions. Each lambda owns the Key it opens.
const std::map<std::string, std::function<LONG()>> ACTIONS = {
    {"read machine value", [] { return read(HKEY_LOCAL_MACHINE, MACHINE_KEY, L"v").first; }},
    {"open machine key for writing",
     [] {
         Key key;
         return open(HKEY_LOCAL_MACHINE, MACHINE_KEY, key, os::KEY_SET_VALUE);
     }},
    {"create machine key",
     [] {
         Key key;
         return create(HKEY_LOCAL_MACHINE, MACHINE_KEY + L"\\New", key, os::KEY_READ);
     }},
    {"open existing machine key with create",
     [] {
         Key key;
         // Creating a key that already exists only opens it. With KEY_READ, an ordinary user is
         // allowed to do this, so the expected status is 0.
         return create(HKEY_LOCAL_MACHINE, MACHINE_KEY, key, os::KEY_READ);
     }},
    {"set value on the predefined root", [] { return set(HKEY_LOCAL_MACHINE, L"x", os::REG_DWORD, "abcd"); }},
    {"delete machine key", [] { return os::RegDeleteKeyW(HKEY_LOCAL_MACHINE, LEAF.c_str()); }},
    {"write own hive",
     [] {
         LONG status =
             write(HKEY_CURRENT_USER, USER_KEY, L"ShowMalwareRemoved", os::REG_DWORD, std::string("\1\0\0\0", 4));
         // A failed write is returned as is. Otherwise the read-back status decides, so success
         // means the value was both stored and found.
         return status != 0 ? status : read(HKEY_CURRENT_USER, USER_KEY, L"ShowMalwareRemoved").first;
     }},
    {"read system account's hive",
     [] {
         Key key;
         return open(os::HKEY_USERS, L"S-1-5-18", key);
     }},
};

// Child entry point: runs the named action and exits with its status. at() throws on an unknown
// name.
KWZ_CHILD_MAIN(RegistryAction) { return static_cast<int>(ACTIONS.at(arguments.at(0))()); }

// The ASSERTs here end only this helper on failure, not the calling test. The value v and LEAF are
// what the read and delete actions act on.
void prepareMachineKeys() {
    ASSERT_EQ(write(HKEY_LOCAL_MACHINE, MACHINE_KEY, L"v", os::REG_DWORD, "abcd"), 0);
    Key leaf;
    ASSERT_EQ(create(HKEY_LOCAL_MACHINE, LEAF, leaf), 0);
}

TEST(RegistryAccess, AUserReadsTheMachineAndWritesOnlyItsOwnHive) {
    testsupport::TestMachine machine;
    prepareMachineKeys();
    // Expected exit status for each action. 0 is success, and the other entries expect 5 as the
    // child's exit status.
    const std::pair<std::string, int> expected[] = {
        {"read machine value", 0},
        {"open machine key for writing", 5},
        {"create machine key", 5},
        {"open existing machine key with create", 0},
        {"set value on the predefined root", 5},
        {"delete machine key", 5},
        {"write own hive", 0},
        {"read system account's hive", 5},
    };
    // Each action runs in its own child under NOBODY_UID, so the actions do not share handles or
    // state.
    for (const auto& [action, status] : expected)
        EXPECT_EQ(machine.runChild("RegistryAction", {action}, testsupport::NOBODY_UID), status) << action;
    Key untouched;
    // Opening LEAF from the parent afterwards shows whether the refused delete changed anything.
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, LEAF, untouched), 0) << "the refused delete left the key";
}

TEST(RegistryAccess, EachAccountHasItsOwnCurrentUserHive) {
    testsupport::TestMachine machine;
    ASSERT_EQ(machine.runChild("RegistryAction", {"write own hive"}, testsupport::NOBODY_UID), 0);
    // The parent's own HKEY_CURRENT_USER must not see the value the child wrote.
    EXPECT_EQ(read(HKEY_CURRENT_USER, USER_KEY, L"ShowMalwareRemoved").first, os::ERROR_FILE_NOT_FOUND);
    // The child's write is found under HKEY_USERS, in the hive that this string names.
    EXPECT_EQ(read(os::HKEY_USERS, L"S-1-5-21-0-0-0-65534\\" + USER_KEY, L"ShowMalwareRemoved").second.data,
              std::string("\1\0\0\0", 4));
}

TEST(RegistryAccess, AUserListedAsAdministratorMayWriteTheMachine) {
    testsupport::MachineKind kind = testsupport::TestMachine::windowsXp();
    // The same actions that TestMachine's default kind refuses to the user must succeed once
    // "65534" is listed among the administrators of a windowsXp machine.
    kind.administrators = {"65534"};
    testsupport::TestMachine machine(kind);
    prepareMachineKeys();
    for (const char* action : {"create machine key", "delete machine key", "read system account's hive"})
        EXPECT_EQ(machine.runChild("RegistryAction", {action}, testsupport::NOBODY_UID), 0) << action;
}

}  // namespace
