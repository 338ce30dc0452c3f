// How many acknowledged messages of 1 KiB the user-interface channel carries per second: this
// process delivers as the agent does (wait for the pipe, connect, write, read the tray's "OK", answer
// with its own, close) to a partner process that reads as the tray program does. Beside it, in the
// same run, the same exchange over bare SOCK_SEQPACKET sockets, the partner making its listener anew
// for every connection, as the yardstick. A third partner is the tray's own reader thread and
// dispatcher, delivered small process-count messages that each change the count.
//
//     bench_ui_channel [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/shared_array.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "reader/AgentDispatcher.h"
#include "Kernel/AgentMessages.h"
#include "PartnerProcess.h"
#include "reader/ReaderThread.h"
#include "app/TrayApp.h"
#include "agent/UiChannelClient.h"
#include "os/Errors.h"
#include "support/TemporaryMachine.h"
#include "utility/StringConversion.h"
#include "utility/UIChannel.h"

namespace {

constexpr const char* SERVE_CHANNEL = "--serve-channel";
constexpr const char* SERVE_BARE = "--serve-bare";
constexpr const char* SERVE_TRAY = "--serve-tray";
constexpr const wchar_t* CHANNEL_NAME = L"BenchChannel";
constexpr std::size_t MESSAGE_BYTES = 1024;
constexpr std::uint32_t READER_BUFFER_BYTES = 128 * 1024;
constexpr char ACKNOWLEDGEMENT[] = {'O', 0, 'K', 0};

// A partner process: this program started again with `option` and `argument`.
class Partner : public bench::PartnerProcess {
public:
    Partner(const char* option, const std::string& argument)
        : PartnerProcess([option, &argument] {
              ::execl("/proc/self/exe", "bench_ui_channel", option, argument.c_str(), nullptr);
          }) {}
};

// The tray program's reader: serves the channel and reads message after message.
int serveChannel(const std::wstring& name) {
    vq::UIChannel channel;
    if (!channel.setName(name) || !channel.createServer()) return 1;
    boost::shared_array<std::uint8_t> buffer(new std::uint8_t[READER_BUFFER_BYTES]);
    std::uint32_t size = READER_BUFFER_BYTES;
    for (;;) {
        std::uint32_t received = 0;
        channel.pipe().Read(buffer, size, received);
    }
}

// Delivers until the partner's pipe has come up (not measured), then once per iteration.
void uiChannelMessage(benchmark::State& state) {
    testsupport::TemporaryMachine machine;
    Partner partner(SERVE_CHANNEL, vq::wideToUtf8(CHANNEL_NAME));
    const std::vector<std::uint8_t> message(MESSAGE_BYTES, 0x5A);
    os::DWORD first = os::ERROR_FILE_NOT_FOUND;
    for (int attempt = 0; partner.started() && first == os::ERROR_FILE_NOT_FOUND && attempt < 5000; ++attempt) {
        first = agent::deliverMessage(CHANNEL_NAME, message);
        if (first == os::ERROR_FILE_NOT_FOUND) ::usleep(1000);
    }
    if (first != os::ERROR_SUCCESS) {
        state.SkipWithError("the partner's channel did not come up");
        return;
    }
    for (auto _ : state) {
        if (os::DWORD failed = agent::deliverMessage(CHANNEL_NAME, message)) {
            state.SkipWithError(("a delivery failed with " + std::to_string(failed)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The tray program's reader thread and dispatcher on the channel, without a frame to post to.
int serveTray(const std::wstring& name) {
    tray::CTrayApp app;
    if (!app.uiChannel.setName(name) || !app.uiChannel.createServer()) return 1;
    tray::AgentDispatcher dispatcher(app);
    tray::ReaderThread reader(app.uiChannel, dispatcher);
    reader.Start();
    for (;;) ::pause();
}

// Small messages, each with a new count, so that every one is stored and refreshes the page.
void trayReaderMessage(benchmark::State& state) {
    testsupport::TemporaryMachine machine;
    Partner partner(SERVE_TRAY, vq::wideToUtf8(CHANNEL_NAME));
    vq::NumberProcessesMsgStruct message;
    const auto packed = [&message] {
        const std::uint32_t length = message.pack();
        return std::vector<std::uint8_t>(message.getBuffer(), message.getBuffer() + length);
    };
    os::DWORD first = os::ERROR_FILE_NOT_FOUND;
    for (int attempt = 0; partner.started() && first == os::ERROR_FILE_NOT_FOUND && attempt < 5000; ++attempt) {
        first = agent::deliverMessage(CHANNEL_NAME, packed());
        if (first == os::ERROR_FILE_NOT_FOUND) ::usleep(1000);
    }
    if (first != os::ERROR_SUCCESS) {
        state.SkipWithError("the partner's channel did not come up");
        return;
    }
    for (auto _ : state) {
        ++message.count;
        if (os::DWORD failed = agent::deliverMessage(CHANNEL_NAME, packed())) {
            state.SkipWithError(("a delivery failed with " + std::to_string(failed)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

sockaddr_un bareAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// The bare server: a listener made anew per connection, one message read, the word both ways.
int serveBare(const std::string& path) {
    const sockaddr_un address = bareAddress(path);
    std::vector<char> buffer(READER_BUFFER_BYTES);
    for (;;) {
        int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ::unlink(path.c_str());
        if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 0) != 0)
            return 1;
        int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        ::unlink(path.c_str());
        if (client < 0) continue;
        if (::recv(client, buffer.data(), buffer.size(), 0) > 0 &&
            ::send(client, ACKNOWLEDGEMENT, sizeof ACKNOWLEDGEMENT, MSG_NOSIGNAL) > 0)
            ::recv(client, buffer.data(), buffer.size(), 0);
        ::close(client);
    }
}

// One bare delivery; the connect is tried again at once while the partner makes its next listener.
bool bareDelivery(const sockaddr_un& address, const std::vector<char>& message) {
    int socket = -1;
    for (;;) {
        socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (socket < 0) return false;
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        ::close(socket);
        if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN) return false;
    }
    char answer[sizeof ACKNOWLEDGEMENT] = {};
    bool delivered = ::send(socket, message.data(), message.size(), MSG_NOSIGNAL) > 0 &&
                     ::recv(socket, answer, sizeof answer, 0) == sizeof answer &&
                     std::memcmp(answer, ACKNOWLEDGEMENT, sizeof answer) == 0 &&
                     ::send(socket, ACKNOWLEDGEMENT, sizeof ACKNOWLEDGEMENT, MSG_NOSIGNAL) > 0;
    ::close(socket);
    return delivered;
}

void bareSocketMessage(benchmark::State& state) {
    testsupport::TemporaryMachine machine;
    const std::string path = machine.hostPath("bare.socket");
    Partner partner(SERVE_BARE, path);
    const sockaddr_un address = bareAddress(path);
    const std::vector<char> message(MESSAGE_BYTES, 0x5A);
    if (!partner.started() || !bareDelivery(address, message)) {
        state.SkipWithError("the partner's socket did not come up");
        return;
    }
    for (auto _ : state) {
        if (!bareDelivery(address, message)) {
            state.SkipWithError("a delivery failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(uiChannelMessage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bareSocketMessage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(trayReaderMessage)->Iterations(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], SERVE_CHANNEL) == 0) return serveChannel(vq::utf8ToWide(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], SERVE_BARE) == 0) return serveBare(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], SERVE_TRAY) == 0) return serveTray(vq::utf8ToWide(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
