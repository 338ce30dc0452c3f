// How fast a message posted to a window of another process of the session is answered: a round of
// ping-pong between a window of this process and one of a partner process, each posting to the
// other's window (found by title through the session's desktop) and taking the answer from its
// message loop. Beside it, in the same run, the yardstick: the same ping-pong as datagrams over a
// Unix socket pair between two processes. It prints both and their ratio (the goal: at most 3).
//
//     bench_desktop_messages [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "PartnerProcess.h"
#include "machine-core/MachineConfig.h"
#include "os/Windows.h"
#include "support/TemporaryMachine.h"

namespace {

using Clock = std::chrono::steady_clock;
using Partner = bench::PartnerProcess;

constexpr const char* ANSWER_WINDOWS = "--answer-windows";
constexpr const wchar_t* FRAME_CLASS = L"KwzBenchFrame";
constexpr const wchar_t* HOME_TITLE = L"KwzBenchHome";
constexpr const wchar_t* AWAY_TITLE = L"KwzBenchAway";
constexpr os::UINT PING = os::WM_USER + 1;
constexpr os::UINT PONG = os::WM_USER + 2;
// Generous: the partner has to start first, on a machine other programs share.
constexpr std::chrono::seconds PARTNER_START_TIMEOUT{10};

// The mean round of the last run of each, for the ratio printed at the end.
double windowRoundNs = 0;
double datagramRoundNs = 0;

os::LRESULT frameProcedure(os::HWND window, os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    return os::DefWindowProcW(window, message, wParam, lParam);
}

os::HWND makeFrame(const wchar_t* title) {
    os::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = frameProcedure;
    windowClass.lpszClassName = FRAME_CLASS;
    os::RegisterClassW(&windowClass);
    return os::CreateWindowExW(0, FRAME_CLASS, title, os::WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
}

// The window titled `title` of another process, waited for while its process starts.
os::HWND awaitWindow(const wchar_t* title) {
    const Clock::time_point deadline = Clock::now() + PARTNER_START_TIMEOUT;
    for (;;) {
        if (os::HWND found = os::FindWindowW(FRAME_CLASS, title)) return found;
        if (Clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The next message for `message`'s kind; false when the loop ended.
bool awaitMessage(os::UINT kind) {
    os::MSG message;
    while (os::GetMessageW(&message, nullptr, 0, 0) > 0)
        if (message.message == kind) return true;
    return false;
}

// The partner's side: this program started again with ANSWER_WINDOWS in the same machine.
int answerWindows() {
    os::HWND away = makeFrame(AWAY_TITLE);
    os::HWND home = awaitWindow(HOME_TITLE);
    if (away == nullptr || home == nullptr) return 1;
    while (awaitMessage(PING)) os::PostMessageW(home, PONG, 0, 0);
    return 1;
}

bool windowRound(os::HWND away) { return os::PostMessageW(away, PING, 0, 0) && awaitMessage(PONG); }

void windowMessageRoundTrip(benchmark::State& state) {
    testsupport::TemporaryMachine machine;
    os::detail::writeMachineConfig(machine.root(), os::detail::MachineConfig{});
    os::HWND home = makeFrame(HOME_TITLE);
    Partner partner([] { ::execl("/proc/self/exe", "bench_desktop_messages", ANSWER_WINDOWS, nullptr); });
    os::HWND away = home != nullptr && partner.started() ? awaitWindow(AWAY_TITLE) : nullptr;
    // The first round waits for the partner to find this window; it is not measured.
    if (away == nullptr || !windowRound(away)) {
        state.SkipWithError("the partner process did not answer");
        return;
    }
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if (!windowRound(away)) {
            state.SkipWithError("a round was not answered");
            break;
        }
    }
    windowRoundNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                    static_cast<double>(state.iterations());
    os::DestroyWindow(home);
}

void datagramRoundTrip(benchmark::State& state) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    {
        Partner partner([ends] {
            char message[32];
            for (;;) {
                const ssize_t got = ::recv(ends[1], message, sizeof message, 0);
                if (got <= 0 || ::send(ends[1], message, static_cast<std::size_t>(got), 0) != got) return;
            }
        });
        if (!partner.started()) state.SkipWithError("no partner process");
        char message[28] = {};
        const Clock::time_point start = Clock::now();
        for (auto _ : state) {
            if (::send(ends[0], message, sizeof message, 0) != sizeof message ||
                ::recv(ends[0], message, sizeof message, 0) != sizeof message) {
                state.SkipWithError("a round was not answered");
                break;
            }
        }
        datagramRoundNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                          static_cast<double>(state.iterations());
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

BENCHMARK(windowMessageRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(datagramRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], ANSWER_WINDOWS) == 0) return answerWindows();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (windowRoundNs > 0 && datagramRoundNs > 0)
        std::printf("window ping-pong %.1f us, datagram ping-pong %.1f us, ratio %.2f (goal: at most 3)\n",
                    windowRoundNs / 1000, datagramRoundNs / 1000, windowRoundNs / datagramRoundNs);
    return 0;
}
