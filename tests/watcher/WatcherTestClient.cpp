#include "WatcherTestClient.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Kernel/WatcherProtocol.h"
#include "os/Errors.h"
#include "os/Pipes.h"
#include "os/Sync.h"
#include "os/System.h"
#include "os/Text.h"
#include "utility/HexText.h"

#include "peers/SlowedSteps.h"
#include "support/TimeFactor.h"

namespace watchertest {

namespace {

constexpr std::size_t REQUEST_SIZE = 8192;
constexpr std::size_t REPLY_SIZE = 2048;
constexpr std::size_t HEADER_SIZE = 36;
constexpr std::uint32_t REQUEST_ID = 0x5EED1234;
constexpr std::uint32_t CLIENT_PRESET_RESULT = 31;
const os::DWORD CALL_TIMEOUT_MS = testsupport::scaledTimeoutMs(std::chrono::seconds(20));
// A token window is two seconds from an even second; "fresh" is its first 300 ms.
constexpr unsigned FRESH_WINDOW_MS = 300;
constexpr os::DWORD WINDOW_POLL_MS = 10;

std::uint32_t wordAt(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The client's end of the watcher's pipe in message read mode, as CallNamedPipeW opens it, once the
// watcher serves the caller; none when it did not within the call's time-out.
os::UniqueKernelHandle connectToWatcher(const std::wstring& pipeName) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CALL_TIMEOUT_MS);
    for (;;) {
        os::UniqueKernelHandle pipe(os::CreateFileW(pipeName.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr,
                                                    os::OPEN_EXISTING, 0, nullptr));
        if (pipe) {
            os::DWORD mode = os::PIPE_READMODE_MESSAGE;
            if (!os::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) return {};
            return pipe;
        }
        if (os::GetLastError() != os::ERROR_PIPE_BUSY || std::chrono::steady_clock::now() >= deadline) return {};
        os::WaitNamedPipeW(pipeName.c_str(), CALL_TIMEOUT_MS);
    }
}

}  // namespace

Bytes bytesOfHex(const std::string& hex) {
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

Bytes utf16(const std::wstring& text) {
    const std::string bytes = os::toUtf16le(text);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes dword(std::uint32_t value) {
    Bytes bytes;
    putWord(bytes, value);
    return bytes;
}

std::string utf16Lines(std::initializer_list<const wchar_t*> lines) {
    std::string bytes;
    for (const wchar_t* line : lines) bytes += os::toUtf16le(std::wstring(line) + L"\r\n");
    return bytes;
}

void putWord(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putBytes(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

Bytes registryPayload(std::uint32_t root, const std::wstring& suffix, const std::wstring& name, std::uint32_t type,
                      const Bytes& data, std::uint32_t deleteFlag) {
    Bytes payload;
    const Bytes suffixBytes = utf16(suffix);
    const Bytes nameBytes = utf16(name);
    putWord(payload, root);
    putWord(payload, static_cast<std::uint32_t>(suffixBytes.size()));
    putWord(payload, static_cast<std::uint32_t>(nameBytes.size()));
    putWord(payload, type);
    putWord(payload, static_cast<std::uint32_t>(data.size()));
    putWord(payload, deleteFlag);
    putBytes(payload, suffixBytes);
    putBytes(payload, nameBytes);
    putBytes(payload, data);
    return payload;
}

Bytes eventLogPayload(std::uint32_t mode, std::int32_t lineLimit, const std::wstring& line, const std::wstring& name) {
    Bytes payload;
    const Bytes lineBytes = utf16(line);
    const Bytes nameBytes = utf16(name);
    putWord(payload, mode);
    putWord(payload, static_cast<std::uint32_t>(lineLimit));
    putWord(payload, static_cast<std::uint32_t>(lineBytes.size()));
    putWord(payload, static_cast<std::uint32_t>(nameBytes.size()));
    putBytes(payload, lineBytes);
    putBytes(payload, nameBytes);
    return payload;
}

// Arguments: pipe name, command, payload count, token age, payload in hex, reply file.
KWZ_CHILD_MAIN(WatcherCall) {
    const std::wstring pipeName = os::utf8ToWide(arguments.at(0));
    const auto command = static_cast<std::uint32_t>(std::stoul(arguments.at(1)));
    const auto payloadBytes = static_cast<std::int32_t>(std::stol(arguments.at(2)));
    const int tokenAge = std::stoi(arguments.at(3));
    const Bytes payload = bytesOfHex(arguments.at(4));

    // The token is made once the watcher serves this client, right before the request goes: the
    // wait for its pipe, however long a busy machine makes it, comes before the token's window.
    testsupport::delayPeerStep();
    const os::UniqueKernelHandle pipe = connectToWatcher(pipeName);
    if (!pipe) return 2;
    testsupport::delayPeerStep();
    os::TimeB now{};
    os::ftime64(now);
    // An aged token is judged against the window the watcher is in when it reads it: made at the
    // start of a window, it keeps its age while the request goes. The wait for that start takes at
    // most one window, well within the time the watcher gives a connected client to send.
    while (tokenAge != 0 && (now.time % 2 != 0 || now.millitm >= FRESH_WINDOW_MS)) {
        os::Sleep(WINDOW_POLL_MS);
        os::ftime64(now);
    }
    const vq::WatcherToken token = vq::watcher::makeToken(now.time + tokenAge);
    Bytes request(token.begin(), token.end());
    putWord(request, static_cast<std::uint32_t>(payloadBytes));
    putWord(request, REQUEST_ID);
    putWord(request, command);
    putWord(request, CLIENT_PRESET_RESULT);
    putWord(request, 0);
    putBytes(request, payload);
    request.resize(REQUEST_SIZE);

    os::DWORD written = 0;
    if (!os::WriteFile(pipe.get(), request.data(), static_cast<os::DWORD>(request.size()), &written, nullptr))
        return 2;
    Bytes reply(REQUEST_SIZE);
    os::DWORD got = 0;
    if (!os::ReadFile(pipe.get(), reply.data(), static_cast<os::DWORD>(reply.size()), &got, nullptr)) return 2;
    reply.resize(got);
    bool echoed = got == REPLY_SIZE && std::memcmp(reply.data(), request.data(), 28) == 0;
    for (std::size_t i = HEADER_SIZE; echoed && i < reply.size(); ++i) echoed = reply[i] == 0;
    std::ofstream out(arguments.at(5));
    out << wordAt(reply, 28) << " " << wordAt(reply, 32) << " " << (echoed ? 1 : 0) << "\n";
    return out ? 0 : 3;
}

Reply callWatcher(testsupport::TestMachine& machine, const std::wstring& pipeName, const Request& request,
                  std::optional<uid_t> user) {
    static int calls = 0;
    const std::string folder = machine.hostPath("replies");
    ::mkdir(folder.c_str(), 0777);
    ::chmod(folder.c_str(), 0777);
    const std::string file = folder + "/reply" + std::to_string(++calls);
    const std::int32_t count = request.payloadBytes.value_or(static_cast<std::int32_t>(request.payload.size()));
    const std::string payloadHex = os::wideToUtf8(vq::toLowerHex(request.payload.data(), request.payload.size()));
    const int status = machine.runChild("WatcherCall",
                                        {os::wideToUtf8(pipeName), std::to_string(request.command),
                                         std::to_string(count), std::to_string(request.tokenAge),
                                         payloadHex, file},
                                        user);
    Reply reply;
    EXPECT_EQ(status, 0) << "the call did not complete";
    std::ifstream in(file);
    int echoed = 0;
    in >> reply.result >> reply.outValue >> echoed;
    reply.echoed = echoed == 1;
    return reply;
}

}  // namespace watchertest
