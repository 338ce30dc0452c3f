/*
 * Checks os::UniqueHandle, an owner parameterised by a traits type that names the handle type, its
 * empty value, which values count as open, and how to close one. A recording traits type logs each
 * close into `closed`, so the owner's rules can be checked exactly: one close on destruction, no
 * close of a failure value, and the behaviour of moves, release, reset and out. The fixture clears
 * the log before each test. A typed test then runs the same lifecycle checks inside a test machine
 * over the real owners of events, folder searches, registry keys, service manager handles and host
 * file descriptors, each probed for openness without closing it.
 */
#include "os/UniqueHandle.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/UniqueFd.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Registry.h"
#include "os/Services.h"
#include "os/Sync.h"
#include "os/System.h"
#include "support/TestMachine.h"

namespace {

// A kind of handle whose closes are written down: positive numbers are open handles, 0 is the
// empty owner's value and -1 another failure result.
std::vector<int> closed;

// Only positive values count as open, so 0 (the empty value) and -1 stand for failure results that
// the owner must never close.
struct RecordingTraits {
    using Handle = int;
    static Handle empty() { return 0; }
    static bool isOpen(Handle handle) { return handle > 0; }
    static void close(Handle handle) { closed.push_back(handle); }
};
using Recording = os::UniqueHandle<RecordingTraits>;

class UniqueHandleRules : public ::testing::Test {
protected:
    void SetUp() override { closed.clear(); }
};

// 7 is open and is closed exactly once when its owner leaves scope; 0 and -1 are held as given but
// test false and are never closed; a default-made owner holds 0.
TEST_F(UniqueHandleRules, AnOwnerClosesAnOpenHandleOnceWhenItGoesAndNeverAFailureResult) {
    const struct {
        int held;
        bool open;
        std::vector<int> closes;
    } cases[] = {{7, true, {7}}, {0, false, {}}, {-1, false, {}}};
    for (const auto& c : cases) {
        closed.clear();
        {
            const Recording owner(c.held);
            EXPECT_EQ(static_cast<bool>(owner), c.open) << c.held;
            EXPECT_EQ(owner.get(), c.held);
        }
        EXPECT_EQ(closed, c.closes) << c.held;
    }
    closed.clear();
    {
        const Recording empty;
        EXPECT_FALSE(empty);
        EXPECT_EQ(empty.get(), 0);
    }
    EXPECT_TRUE(closed.empty());
}

// A move leaves its source empty. Move-assigning into `third` closes its 3 before taking 1. A
// self-move through a reference must keep the handle and close nothing more.
TEST_F(UniqueHandleRules, AMoveHandsTheHandleOverAndAssignmentClosesTheOneItReplaces) {
    Recording first(1);
    Recording second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), 1);
    Recording third(3);
    third = std::move(second);
    EXPECT_EQ(closed, std::vector<int>{3});
    EXPECT_EQ(third.get(), 1);
    EXPECT_FALSE(second);
    // Through a second name, as a self-move usually comes about.
    Recording& sameOwner = third;
    third = std::move(sameOwner);
    EXPECT_EQ(third.get(), 1);
    EXPECT_EQ(closed, std::vector<int>{3});
}

// release hands back 4 and forgets it, so the destructor has nothing left to close.
TEST_F(UniqueHandleRules, AReleasedHandleIsNotClosedAndLeavesTheOwnerEmpty) {
    {
        Recording owner(4);
        EXPECT_EQ(owner.release(), 4);
        EXPECT_FALSE(owner);
        EXPECT_EQ(owner.get(), 0);
    }
    EXPECT_TRUE(closed.empty());
}

// out() closes the held 6 first and returns a pointer to the emptied slot (0), through which a
// C-style call writes a new handle into the owner. Writing 8 there makes the owner hold 8, and
// reset() with no argument closes it.
TEST_F(UniqueHandleRules, ResetAndOutCloseTheHandleHeldBeforeTakingAnother) {
    Recording owner(5);
    owner.reset(6);
    EXPECT_EQ(closed, std::vector<int>{5});
    EXPECT_EQ(owner.get(), 6);
    int* place = owner.out();
    EXPECT_EQ(closed, (std::vector<int>{5, 6}));
    EXPECT_EQ(*place, 0);
    *place = 8;
    EXPECT_EQ(owner.get(), 8);
    owner.reset();
    EXPECT_EQ(closed, (std::vector<int>{5, 6, 8}));
    EXPECT_FALSE(owner);
}

// Each kind of handle the layer hands out: how to open one, whether a handle is still open (asked
// without closing it), and the results of failed calls.
struct KernelHandles {
    using Owner = os::UniqueKernelHandle;
    // A manual-reset event left unsignalled: a zero-timeout wait on it times out while it is open
    // and returns WAIT_FAILED once it is closed.
    static os::HANDLE open() { return os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr); }
    static bool isOpen(os::HANDLE handle) { return os::WaitForSingleObject(handle, 0) != os::WAIT_FAILED; }
    static std::vector<os::HANDLE> failures() { return {nullptr, os::INVALID_HANDLE_VALUE}; }
};

struct FolderSearches {
    using Owner = os::UniqueFindHandle;
    static os::HANDLE open() {
        os::WIN32_FIND_DATAW data{};
        return os::FindFirstFileW(L"C:\\*", &data);
    }
    // On a live search, FindNextFileW either succeeds or fails for another reason, such as running
    // out of files; only a closed search gives ERROR_INVALID_HANDLE.
    static bool isOpen(os::HANDLE search) {
        os::WIN32_FIND_DATAW data{};
        return os::FindNextFileW(search, &data) || os::GetLastError() != os::ERROR_INVALID_HANDLE;
    }
    static std::vector<os::HANDLE> failures() { return {os::INVALID_HANDLE_VALUE}; }
};

struct RegistryKeys {
    using Owner = os::UniqueRegistryKey;
    static os::HKEY open() {
        os::HKEY key = nullptr;
        EXPECT_EQ(os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, os::KEY_READ, &key), os::ERROR_SUCCESS);
        return key;
    }
    // RegFlushKey probes the key and leaves it open; only ERROR_INVALID_HANDLE counts as closed.
    static bool isOpen(os::HKEY key) { return os::RegFlushKey(key) != static_cast<os::LONG>(os::ERROR_INVALID_HANDLE); }
    static std::vector<os::HKEY> failures() { return {nullptr}; }
};

struct ServiceHandles {
    using Owner = os::UniqueServiceHandle;
    static os::SC_HANDLE open() { return os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_CONNECT); }
    // Opening a service that does not exist fails either way; the error code tells a live manager
    // handle from a closed one.
    static bool isOpen(os::SC_HANDLE manager) {
        return os::OpenServiceW(manager, L"NoSuchService", os::SERVICE_QUERY_STATUS) == nullptr &&
               os::GetLastError() != os::ERROR_INVALID_HANDLE;
    }
    static std::vector<os::SC_HANDLE> failures() { return {nullptr}; }
};

struct HostDescriptors {
    using Owner = os::detail::UniqueFd;
    static int open() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
    // F_GETFD returns -1 once the descriptor is closed; O_CLOEXEC keeps the descriptor out of
    // child processes.
    static bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }
    static std::vector<int> failures() { return {-1}; }
};

template <class Kind>
class HandleKind : public ::testing::Test {
protected:
    // Each test gets its own machine, which the registry, folder search and service calls need.
    testsupport::TestMachine machine;
};

using Kinds = ::testing::Types<KernelHandles, FolderSearches, RegistryKeys, ServiceHandles, HostDescriptors>;
TYPED_TEST_SUITE(HandleKind, Kinds);

// The raw handle is kept outside the owner so that it can still be probed after the owner has
// closed it.
TYPED_TEST(HandleKind, TheOwnerClosesItsHandleWhenItGoes) {
    const auto handle = TypeParam::open();
    {
        const typename TypeParam::Owner owner(handle);
        ASSERT_TRUE(owner);
        EXPECT_TRUE(TypeParam::isOpen(handle));
    }
    EXPECT_FALSE(TypeParam::isOpen(handle));
}

// A released handle outlives its first owner and is closed only when a second owner that took it
// goes out of scope.
TYPED_TEST(HandleKind, AReleasedHandleStaysOpenUntilAnotherOwnerGoes) {
    typename TypeParam::Owner first(TypeParam::open());
    const auto handle = first.release();
    EXPECT_TRUE(TypeParam::isOpen(handle));
    { const typename TypeParam::Owner second(handle); }
    EXPECT_FALSE(TypeParam::isOpen(handle));
}

// Every value a failed open can return, and a default-made owner, must test false.
TYPED_TEST(HandleKind, AFailedCallsResultIsNoHandle) {
    for (const auto failure : TypeParam::failures()) EXPECT_FALSE(typename TypeParam::Owner(failure));
    EXPECT_FALSE(typename TypeParam::Owner());
}

}  // namespace
