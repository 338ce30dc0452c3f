// Named pipes made with a security descriptor: the server's end admits each client by its account as
// the client opens the pipe, and a refused client fails with 5 without ever reaching the server.
// Clients of other accounts are peer processes of an ordinary user (uid 65534), listed among the
// machine's administrators where a case says so; the test process itself is the system account.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PipeTestSupport.h"
#include "foundation/UniqueFd.h"
#include "os/Sync.h"
#include "support/ChildProcess.h"
#include "support/PipePeerProcess.h"
#include "support/TimeFactor.h"
#include "utility/LocalBlock.h"

namespace {

using namespace os;
using namespace testsupport;

const DWORD GENEROUS_WAIT = testsupport::scaledTimeoutMs(std::chrono::seconds(20));

// The watcher's pipe: full access for the system account and the administrators, read and write
// for the users logged on.
constexpr const wchar_t* SERVICE_PIPE = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;IU)";
constexpr const wchar_t* WITHOUT_USERS = L"D:(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr const wchar_t* USERS_READ = L"D:(A;;GA;;;SY)(A;;GR;;;IU)";
constexpr const wchar_t* SYSTEM_ONLY = L"D:(A;;GA;;;SY)";

// A descriptor made from its text (none for null) and attributes that point to it.
class Security {
public:
    explicit Security(const wchar_t* text) {
        PSECURITY_DESCRIPTOR made = nullptr;
        if (text != nullptr) {
            EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &made, nullptr))
                << "error " << GetLastError();
        }
        descriptor_.reset(made);
        attributes_ = {sizeof(SECURITY_ATTRIBUTES), made, FALSE};
    }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    vq::LocalBlock<void> descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
};

OwnedHandle createGuardedServer(const std::wstring& name, Security& security) {
    return createServer(name, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 0, 5000, security.attributes());
}

struct DescriptorText {
    const wchar_t* text;
    bool understood;
};

TEST(SecurityDescriptorText, AllowEntriesForTheMachinesAccountsAreReadAndEveryOtherFormRefused) {
    const DescriptorText cases[] = {
        {SERVICE_PIPE, true},
        {L"D:(A;;GWGR;;;IU)(A;;GR;;;IU)", true},
        {L"D:", true},  // an empty list: nobody may open
        {L"", false},
        {L"O:SYD:(A;;GA;;;SY)", false},  // an owner
        {L"D:P(A;;GA;;;SY)", false},     // list flags
        {L"D:(D;;GA;;;NU)", false},      // a deny entry
        {L"D:(A;;GA;;;WD)", false},      // an account the machine does not tell apart
        {L"D:(A;;FA;;;SY)", false},      // specific rights
        {L"D:(A;OICI;GA;;;SY)", false},  // inheritance flags
        {L"D:(A;;;;;SY)", false},
        {L"D:(A;;GA;;;SY;)", false},
        {L"D:(A;;GA;;SY)", false},
        {L"D:(A;;GA;;;SY", false},
        {L"d:(a;;ga;;;sy)", false},
    };
    for (const DescriptorText& entry : cases) {
        SCOPED_TRACE(std::wstring(L"text ") + entry.text);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ULONG size = 0;
        SetLastError(0);
        const BOOL made = ConvertStringSecurityDescriptorToSecurityDescriptorW(entry.text, SDDL_REVISION_1,
                                                                              &descriptor, &size);
        vq::LocalBlock<void> owned(descriptor);
        EXPECT_EQ(made != FALSE, entry.understood);
        if (entry.understood) {
            EXPECT_NE(descriptor, nullptr);
            EXPECT_GT(size, 0u);
        } else {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
            EXPECT_EQ(descriptor, nullptr);
        }
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(SERVICE_PIPE, SDDL_REVISION_1 + 1, &descriptor,
                                                                      nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(PipeTest, AttributesTheLayerCannotReadAreRefused) {
    SECURITY_ATTRIBUTES shortRecord{0, nullptr, FALSE};
    // A descriptor built elsewhere, as Windows lays one out in memory.
    std::uint32_t foreign[8] = {0x00000001, 0x8004};
    SECURITY_ATTRIBUTES foreignDescriptor{sizeof(SECURITY_ATTRIBUTES), foreign, FALSE};
    for (SECURITY_ATTRIBUTES* attributes : {&shortRecord, &foreignDescriptor}) {
        HANDLE pipe = CreateNamedPipeW(pipePath(L"guarded").c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0,
                                       5000, attributes);
        EXPECT_EQ(pipe, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(openError(L"guarded"), ERROR_FILE_NOT_FOUND) << "no pipe was made";
}

class PipeSecurityTest : public PipeTest {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "clients of the system account and of a user need a test run as root";
        listAdministrators("");
    }
    // The machine's administrators besides the system account.
    void listAdministrators(const std::string& list) {
        machine.createFile("machine.conf", "WindowsVersion=5.1\nArchitecture=x86\nAdministrators=" + list + "\n");
    }
};

TEST_F(PipeSecurityTest, TheSystemAccountIsAnAdministratorButNoUserLoggedOn) {
    const std::pair<const wchar_t*, DWORD> cases[] = {
        {SYSTEM_ONLY, 0},
        {L"D:(A;;GA;;;BA)", 0},
        {L"D:(A;;GRGW;;;IU)", ERROR_ACCESS_DENIED},
        {L"D:", ERROR_ACCESS_DENIED},
    };
    int serial = 0;
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(std::wstring(L"descriptor ") + text);
        Security security(text);
        const std::wstring name = L"guarded" + std::to_wstring(++serial);
        auto server = createGuardedServer(name, security);
        EXPECT_EQ(openError(name), expected);
    }
}

struct AdmissionCase {
    const char* what;
    const wchar_t* descriptor;  // null: attributes without a descriptor
    bool userIsAdministrator;
    const char* step;      // how the user's peer opens the pipe
    const char* expected;  // the line the peer prints
};

void PrintTo(const AdmissionCase& entry, std::ostream* out) { *out << entry.what; }

class PipeAdmissionTest : public PipeSecurityTest, public ::testing::WithParamInterface<AdmissionCase> {};

TEST_P(PipeAdmissionTest, AUserOpensThePipeOnlyAsTheDescriptorAllowsItsAccount) {
    const AdmissionCase& entry = GetParam();
    if (entry.userIsAdministrator) listAdministrators(std::to_string(OTHER_USER_ID));
    Security security(entry.descriptor);
    auto server = createGuardedServer(L"guarded", security);
    // The server has not called ConnectNamedPipe yet: a client learns its admission all the same.
    PipePeerProcess user({std::string(entry.step) + ":guarded"}, true);
    EXPECT_EQ(user.nextLine(), entry.expected);
    EXPECT_EQ(user.waitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, PipeAdmissionTest,
    ::testing::Values(AdmissionCase{"WithoutTheUsersEntry", WITHOUT_USERS, false, "open", "open 5"},
                      AdmissionCase{"WithoutTheUsersEntryToAnAdministrator", WITHOUT_USERS, true, "open", "open 0"},
                      AdmissionCase{"OfTheServicePipe", SERVICE_PIPE, false, "open", "open 0"},
                      AdmissionCase{"UsersReadOpenedToWrite", USERS_READ, false, "open", "open 5"},
                      AdmissionCase{"UsersReadOpenedToRead", USERS_READ, false, "openread", "openread 0"},
                      AdmissionCase{"SystemOnlyToAnAdministrator", SYSTEM_ONLY, true, "open", "open 5"},
                      AdmissionCase{"Empty", L"D:", true, "open", "open 5"},
                      AdmissionCase{"None", nullptr, false, "open", "open 0"}),
    [](const ::testing::TestParamInfo<AdmissionCase>& info) { return std::string(info.param.what); });

TEST_F(PipeSecurityTest, ARefusedClientNeitherReachesTheServerNorTakesTheInstance) {
    Security security(WITHOUT_USERS);
    auto server = createServer(L"guarded", PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, FILE_FLAG_OVERLAPPED, 1000,
                               security.attributes());
    // The server waits for its client in the background, as a service does.
    OwnedHandle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected.get();
    EXPECT_FALSE(ConnectNamedPipe(server.get(), &overlapped));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

    PipePeerProcess user({"open:guarded"}, true);
    EXPECT_EQ(user.nextLine(), "open 5");
    EXPECT_EQ(user.waitForExit(), 0);
    EXPECT_EQ(WaitForSingleObject(connected.get(), 0), WAIT_TIMEOUT) << "the refused user reached the server";

    auto system = openClient(L"guarded");
    ASSERT_NE(system.get(), INVALID_HANDLE_VALUE) << "error " << GetLastError();
    ASSERT_EQ(WaitForSingleObject(connected.get(), GENEROUS_WAIT), WAIT_OBJECT_0);
    DWORD bytes = 0;
    EXPECT_TRUE(GetOverlappedResult(server.get(), &overlapped, &bytes, FALSE));
    DWORD userId = OTHER_USER_ID;
    EXPECT_TRUE(GetNamedPipeClientUserId(server.get(), &userId));
    EXPECT_EQ(userId, SYSTEM_ACCOUNT_USER_ID);
}

// A client that bypasses the layer: it connects to the pipe's socket itself, asks to read and write,
// and sends a message at once without waiting for the answer. Exit status 0: it was cut off without
// being admitted (whether the refusal reached it before the reset its unread message causes);
// 1: it could not connect; 2: it was admitted; 3: its connection stayed open.
KWZ_CHILD_MAIN(IgnoreAdmission) {
    // The pipe "guarded" is the socket GUARDED.sock of the machine's pipes folder; the child connects
    // from inside the folder, since a socket address holds a short path only.
    const char* machine = std::getenv("OSLAYER_ROOT");
    if (machine == nullptr || ::chdir((std::string(machine) + "/pipes").c_str()) != 0) return 1;
    os::detail::UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "GUARDED.sock");
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 1;
    const unsigned char readAndWrite = 0x03;
    const char forged[] = "forged request";
    ::send(socket.get(), &readAndWrite, 1, MSG_NOSIGNAL);
    ::send(socket.get(), forged, sizeof forged, MSG_NOSIGNAL);
    for (;;) {
        pollfd ready{socket.get(), POLLIN, 0};
        if (::poll(&ready, 1, GENEROUS_WAIT) != 1) return 3;
        unsigned char packet[16];
        const ssize_t received = ::recv(socket.get(), packet, sizeof packet, 0);
        if (received <= 0) return 0;
        if (received == 1 && packet[0] == 1) return 2;
    }
}

TEST_F(PipeSecurityTest, TheServerDecidesSoAClientThatIgnoresItsRefusalIsCutOff) {
    Security security(WITHOUT_USERS);
    // The connect stays pending to the end: closing the server completes it, so its event and
    // OVERLAPPED are declared first and outlive the server.
    OwnedHandle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected.get();
    auto server = createServer(L"guarded", PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, FILE_FLAG_OVERLAPPED, 1000,
                               security.attributes());
    EXPECT_FALSE(ConnectNamedPipe(server.get(), &overlapped));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

    ChildProcess user(childCommand("IgnoreAdmission"), OTHER_USER_ID);
    const std::optional<int> status = user.wait(std::chrono::milliseconds(GENEROUS_WAIT));
    if (!status) user.kill();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(WaitForSingleObject(connected.get(), 0), WAIT_TIMEOUT) << "the refused user reached the server";
}

}  // namespace
