// The watcher pipe's client against a test server written from the watcher's side of the protocol:
// a child process that serves the pipe, reads the first 2048 bytes of each request (and counts the
// rest), checks the token itself, answers with a 2048-byte reply and writes down what it received.
// The test holds the client's wall clock, and the server judges the tokens at that time, so a call
// that a busy machine delays still carries a token of the window it is judged in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChannelTestSupport.h"
#include "WatcherRequestBytes.h"
#include "Kernel/WatcherPipe.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/TimeFactor.h"
#include "support/WaitUntil.h"
#include "utility/HexText.h"
#include "utility/Md5.h"

namespace kerneltest {
namespace {

using testsupport::TestMachine;
using testsupport::waitUntil;
using vq::WatcherPipe;

constexpr const wchar_t* WATCHER_PIPE = L"\\\\.\\pipe\\KWZ7B14C58C-E30D-11DB-B553-F88A56D89593";
constexpr os::DWORD SERVER_READS = 2048;
constexpr os::DWORD REPLY_SIZE = 2048;
constexpr std::uint32_t TRANSACTION_FAILED = 0xE0002001;
// The wall clock the client reads while a test runs: 2010-01-01 00:00:01.5, inside the window that
// starts at the even second before it.
constexpr std::int64_t HELD_CLOCK_MS = 1262304001500;
// Long enough for a client on a busy machine to take its reply before the server disconnects.
const os::DWORD REPLY_TAKEN_TIMEOUT_MS = testsupport::scaledTimeoutMs(std::chrono::seconds(20));

std::uint32_t wordAt(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void putWord(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The token the watcher expects for the window that holds `seconds`: MD5 of the prefix, "_" and
// the window's even start in decimal.
Bytes tokenFor(std::int64_t seconds) {
    const std::string text = "TestPfx1_" + std::to_string(seconds & ~std::int64_t{1});
    Bytes digest(16);
    vq::Md5 md5;
    md5.update(text.data(), text.size());
    md5.final(digest.data());
    return digest;
}

// As the watcher judges a token at `seconds`: one of its window or of the window before.
bool tokenIsValid(const Bytes& request, std::int64_t seconds) {
    const Bytes token(request.begin(), request.begin() + 16);
    return token == tokenFor(seconds) || token == tokenFor(seconds - 2);
}

std::string hexOf(const Bytes& bytes) { return os::wideToUtf8(vq::toLowerHex(bytes.data(), bytes.size())); }

// Arguments: requests to serve, result, out value, record file, the seconds of the clock the test
// holds. Each request adds the line "<bytes received> <token valid 0/1> <hex of the first 2048
// bytes>" to the record file.
KWZ_CHILD_MAIN(WatcherServer) {
    os::UniqueKernelHandle pipe(os::CreateNamedPipeW(
        WATCHER_PIPE, os::PIPE_ACCESS_DUPLEX | os::FILE_FLAG_FIRST_PIPE_INSTANCE,
        os::PIPE_TYPE_MESSAGE | os::PIPE_READMODE_MESSAGE, 1, REPLY_SIZE, SERVER_READS, 1000, nullptr));
    if (!pipe) return 1;
    std::ofstream record(arguments.at(3));
    for (int served = 0; served < std::stoi(arguments.at(0)); ++served) {
        if (!os::ConnectNamedPipe(pipe.get(), nullptr) && os::GetLastError() != os::ERROR_PIPE_CONNECTED) return 2;
        Bytes request(SERVER_READS);
        os::DWORD count = 0;
        bool whole = os::ReadFile(pipe.get(), request.data(), SERVER_READS, &count, nullptr);
        request.resize(count);
        std::size_t total = count;
        Bytes rest(SERVER_READS);
        while (!whole && os::GetLastError() == os::ERROR_MORE_DATA) {
            whole = os::ReadFile(pipe.get(), rest.data(), SERVER_READS, &count, nullptr);
            total += count;
        }
        const bool valid = request.size() >= 36 && tokenIsValid(request, std::stoll(arguments.at(4)));
        record << total << ' ' << (valid ? 1 : 0) << ' ' << hexOf(request) << std::endl;
        Bytes reply(REPLY_SIZE, 0);
        std::copy(request.begin(), request.begin() + std::min<std::size_t>(36, request.size()), reply.begin());
        putWord(reply, 28, valid ? static_cast<std::uint32_t>(std::stoul(arguments.at(1))) : 31);
        putWord(reply, 32, static_cast<std::uint32_t>(std::stoul(arguments.at(2))));
        os::DWORD written = 0;
        if (!os::WriteFile(pipe.get(), reply.data(), REPLY_SIZE, &written, nullptr)) return 3;
        os::FlushNamedPipe(pipe.get(), REPLY_TAKEN_TIMEOUT_MS);
        os::DisconnectNamedPipe(pipe.get());
    }
    return 0;
}

struct Received {
    std::size_t total;
    bool tokenValid;
    Bytes bytes;
    std::uint32_t word(std::size_t at) const { return wordAt(bytes, at); }
    Bytes payload() const { return Bytes(bytes.begin() + 36, bytes.begin() + 36 + word(16)); }
};

class WatcherClientTest : public ::testing::Test {
protected:
    WatcherClientTest() {
        setSharedPrefix(TEST_PREFIX);
        os::setWallClockSource([] { return HELD_CLOCK_MS; });
    }
    ~WatcherClientTest() override { os::setWallClockSource(nullptr); }

    // Starts the test server for `requests` requests and waits until its pipe listens.
    void serve(int requests, std::uint32_t result = 0, std::uint32_t outValue = 0) {
        server_ = &machine.startChild("WatcherServer", {std::to_string(requests), std::to_string(result),
                                                        std::to_string(outValue), recordFile(),
                                                        std::to_string(HELD_CLOCK_MS / 1000)});
        bool listening = false;
        ASSERT_TRUE(waitUntil([&] {
            listening = os::WaitNamedPipeW(WATCHER_PIPE, 100);
            return listening || server_->wait(std::chrono::milliseconds(0)).has_value();
        }, [] { return std::string("the test server never listened"); }));
        ASSERT_TRUE(listening) << "the test server ended early";
    }

    // What the server received, once it has served all its requests.
    std::vector<Received> received() {
        EXPECT_EQ(server_->wait(TestMachine::PROCESS_TIMEOUT), 0);
        std::vector<Received> all;
        std::ifstream record(recordFile());
        std::string line;
        while (std::getline(record, line)) {
            std::istringstream fields(line);
            Received one{};
            std::string hex;
            fields >> one.total >> one.tokenValid >> hex;
            one.bytes = watcherbytes::hexBytes(hex);
            all.push_back(one);
        }
        return all;
    }

    std::string recordFile() const { return machine.hostPath("watcher-requests.txt"); }

    TestMachine machine;
    testsupport::ChildProcess* server_ = nullptr;
    WatcherPipe watcher;
};

TEST_F(WatcherClientTest, TextSettingsCarryTheirCharactersWithoutATerminator) {
    serve(1);
    EXPECT_EQ(watcher.setUiString(L"LanguageLocale", L"EN_US", false), 0u);
    auto requests = received();
    ASSERT_EQ(requests.size(), 1u);
    const Received& request = requests[0];
    EXPECT_EQ(request.total, 8192u) << "the whole request buffer goes out";
    EXPECT_TRUE(request.tokenValid);
    EXPECT_EQ(request.word(16), 66u);  // payload bytes: 24 + 4 + 28 + 10
    EXPECT_EQ(request.word(24), 2u);   // command
    EXPECT_EQ(request.word(28), 31u);  // result preset
    EXPECT_EQ(request.payload(), ByteWriter()
                                     .u32(0x80000002)
                                     .u32(4)
                                     .u32(28)
                                     .u32(1)
                                     .u32(10)
                                     .u32(0)
                                     .raw(utf16(L"Ui"))
                                     .raw(utf16(L"LanguageLocale"))
                                     .raw(utf16(L"EN_US"))
                                     .bytes());
}

TEST_F(WatcherClientTest, RequestsHaveTheLayoutsOfTheirCommands) {
    serve(6);
    EXPECT_EQ(watcher.setUiDword(L"AutoSubmissions", 1, true), 0u);
    EXPECT_EQ(watcher.appendUIEvent(0, 50, L"0123456789", L"main"), 0u);
    EXPECT_EQ(watcher.deleteUIEventLog(0, 50, L""), 0u);
    EXPECT_EQ(watcher.startAgentService(), 0u);
    EXPECT_EQ(watcher.registerWithAgent(), 0u);
    const Bytes blob = {1, 2, 3};
    EXPECT_EQ(watcher.setProductBinary(L"B", blob.data(), 3, false), 0u);
    auto requests = received();
    ASSERT_EQ(requests.size(), 6u);
    struct Expected {
        std::uint32_t command;
        Bytes payload;
    } expected[] = {
        {2, ByteWriter().u32(0x80000002).u32(4).u32(30).u32(4).u32(4).u32(1).raw(utf16(L"Ui"))
                .raw(utf16(L"AutoSubmissions")).u32(1).bytes()},
        {5, ByteWriter().u32(0).u32(50).u32(20).u32(8).raw(utf16(L"0123456789")).raw(utf16(L"main")).bytes()},
        {6, ByteWriter().u32(0).u32(50).u32(0).u32(0).bytes()},
        {0, utf16(L"KWZTPNAgent")},
        {3, Bytes()},
        {2, ByteWriter().u32(0x80000002).u32(0).u32(2).u32(3).u32(3).u32(0).raw(utf16(L"B")).raw(blob).bytes()},
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_TRUE(requests[i].tokenValid) << i;
        EXPECT_EQ(requests[i].word(24), expected[i].command) << i;
        EXPECT_EQ(requests[i].payload(), expected[i].payload) << i;
    }
    EXPECT_EQ(requests[1].word(16), 44u);
    EXPECT_EQ(requests[2].word(16), 16u);
}

TEST_F(WatcherClientTest, EveryCallSendsItsRequestByteForByte) {
    using namespace watcherbytes;
    const Bytes blob = {1, 2, 3};
    std::uint32_t state = 0;
    struct Case {
        const char* what;
        std::function<std::uint32_t()> call;
        const char* header;
        const char* payload;
    } cases[] = {
        {"start the agent", [&] { return watcher.startAgentService(); }, START_AGENT_HEADER, START_AGENT_PAYLOAD},
        {"a number setting", [&] { return watcher.setUiDword(L"AutoSubmissions", 1, false); }, UI_DWORD_HEADER,
         UI_DWORD_PAYLOAD},
        {"a text setting", [&] { return watcher.setUiString(L"LanguageLocale", L"EN_US", false); },
         UI_STRING_HEADER, UI_STRING_PAYLOAD},
        {"a binary value", [&] { return watcher.setProductBinary(L"B", blob.data(), 3, true); },
         PRODUCT_BINARY_HEADER, PRODUCT_BINARY_PAYLOAD},
        {"register", [&] { return watcher.registerWithAgent(); }, REGISTER_HEADER, ""},
        {"agent status", [&] { return watcher.getAgentStatus(state); }, AGENT_STATUS_HEADER, ""},
        {"append a line", [&] { return watcher.appendUIEvent(0, 50, L"line 1", L"main"); }, APPEND_LINE_HEADER,
         APPEND_LINE_PAYLOAD},
        {"delete a log", [&] { return watcher.deleteUIEventLog(0, 50, L"main"); }, DELETE_LOG_HEADER,
         DELETE_LOG_PAYLOAD},
        {"delete every log", [&] { return watcher.deleteUIEventLog(0, 0, L""); }, DELETE_ALL_LOGS_HEADER,
         DELETE_ALL_LOGS_PAYLOAD},
    };
    serve(static_cast<int>(std::size(cases)));
    for (const Case& c : cases) EXPECT_EQ(c.call(), 0u) << c.what;
    const std::vector<Received> requests = received();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Bytes& bytes = requests[i].bytes;
        ASSERT_EQ(bytes.size(), SERVER_READS) << cases[i].what;
        EXPECT_TRUE(requests[i].tokenValid) << cases[i].what;
        Bytes header(bytes.begin() + 16, bytes.begin() + 20);  // the request id at 20 is the client's own
        header.insert(header.end(), bytes.begin() + 24, bytes.begin() + 36);
        EXPECT_EQ(hexOf(header), hexOf(hexBytes(cases[i].header))) << cases[i].what;
        const Bytes payload = hexBytes(cases[i].payload);
        EXPECT_EQ(hexOf(Bytes(bytes.begin() + 36, bytes.begin() + 36 + payload.size())), hexOf(payload))
            << cases[i].what;
        EXPECT_TRUE(std::all_of(bytes.begin() + 36 + payload.size(), bytes.end(), [](std::uint8_t b) { return b == 0; }))
            << cases[i].what << ": zeros after the payload";
    }
}

TEST_F(WatcherClientTest, AgentStatusComesAsTheOutValueOfASuccess) {
    serve(1, 0, 4);
    std::uint32_t state = 0;
    EXPECT_EQ(watcher.getAgentStatus(state), 0u);
    EXPECT_EQ(state, 4u);
}

TEST_F(WatcherClientTest, AFailedStatusQueryLeavesTheStateAlone) {
    serve(1, 55, 1);
    std::uint32_t state = 4;
    EXPECT_EQ(watcher.getAgentStatus(state), 55u);
    EXPECT_EQ(state, 4u);
}

TEST_F(WatcherClientTest, WithoutTheWatcherEveryCallFailsAndChangesNothing) {
    std::uint32_t state = 3;
    EXPECT_EQ(watcher.getAgentStatus(state), TRANSACTION_FAILED);
    EXPECT_EQ(state, 3u);
    EXPECT_EQ(watcher.startAgentService(), TRANSACTION_FAILED);
    EXPECT_EQ(watcher.setUiString(L"LanguageLocale", L"EN_US", false), TRANSACTION_FAILED);
    EXPECT_EQ(watcher.appendUIEvent(0, 10, L"line", L"main"), TRANSACTION_FAILED);
    EXPECT_EQ(watcher.deleteUIEventLog(0, 10, L"main"), TRANSACTION_FAILED);
    EXPECT_EQ(watcher.registerWithAgent(), TRANSACTION_FAILED);
}

TEST_F(WatcherClientTest, APayloadTheWatcherCouldNotReadWholeIsNotSent) {
    serve(1);
    // 16 + 2 x 994 + 2 x 4 = 2012 bytes still go; one character more does not.
    EXPECT_EQ(watcher.appendUIEvent(0, 10, std::wstring(995, L'x'), L"main"), 1u);
    EXPECT_EQ(watcher.setUiString(L"Long", std::wstring(5000, L'y'), false), 1u);
    EXPECT_EQ(watcher.appendUIEvent(0, 10, std::wstring(994, L'x'), L"main"), 0u);
    auto requests = received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].word(16), 2012u);
    EXPECT_EQ(requests[0].payload().size(), 2012u);
}

}  // namespace
}  // namespace kerneltest
