// How fast a posted message reaches a window of another thread and its answer comes back: a round
// of ping-pong between this thread's window and a window of a partner thread, whose procedure
// posts the answer. Beside it, in the same run, the same ping-pong as a handoff between two
// threads through a mutex and a condition variable, the yardstick; the window round should cost at
// most three times as much.
//
//     bench_window_messages [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <future>
#include <thread>

#include "os/PlainMutex.h"
#include "os/System.h"
#include "os/Threads.h"
#include "os/Windows.h"

namespace {

constexpr os::UINT PING = os::WM_USER + 1;
constexpr os::UINT PONG = os::WM_USER + 2;

// The partner's window answers each ping by posting a pong to the window named in lParam.
os::LRESULT answerPing(os::HWND window, os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    if (message == PING) {
        os::PostMessageW(reinterpret_cast<os::HWND>(lParam), PONG, 0, 0);
        return 0;
    }
    return os::DefWindowProcW(window, message, wParam, lParam);
}

os::HWND createWindow(const wchar_t* className) {
    return os::CreateWindowExW(0, className, L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

void BM_PostedMessagePingPong(benchmark::State& state) {
    os::WNDCLASSW answering{};
    answering.lpfnWndProc = &answerPing;
    answering.lpszClassName = L"BenchAnswering";
    os::RegisterClassW(&answering);
    os::WNDCLASSW asking{};
    asking.lpfnWndProc = &os::DefWindowProcW;
    asking.lpszClassName = L"BenchAsking";
    os::RegisterClassW(&asking);

    std::promise<std::pair<os::HWND, os::DWORD>> partnerReady;
    std::thread partner = os::startThread("bench-partner", [&partnerReady] {
        partnerReady.set_value({createWindow(L"BenchAnswering"), os::GetCurrentThreadId()});
        os::MSG message{};
        while (os::GetMessageW(&message, nullptr, 0, 0) > 0) os::DispatchMessageW(&message);
    });
    const auto [partnerWindow, partnerThread] = partnerReady.get_future().get();
    const os::HWND own = createWindow(L"BenchAsking");

    os::MSG answer{};
    for (auto _ : state) {
        os::PostMessageW(partnerWindow, PING, 0, reinterpret_cast<os::LPARAM>(own));
        os::GetMessageW(&answer, own, PONG, PONG);
    }
    os::PostThreadMessageW(partnerThread, os::WM_QUIT, 0, 0);
    partner.join();
    os::DestroyWindow(own);
    os::UnregisterClassW(L"BenchAsking", nullptr);
    os::UnregisterClassW(L"BenchAnswering", nullptr);
}
BENCHMARK(BM_PostedMessagePingPong)->UseRealTime();

// The yardstick: the same round as two turns of a flag under a mutex and condition variable.
struct Handoff {
    os::PlainMutex lock;
    os::PlainCondition changed;
    int turn GUARDED_BY(lock) = 0;  // 0: the asker's, 1: the partner's, -1: the partner ends
};

void waitForTurn(Handoff& handoff, int mine) {
    os::PlainLock guard(handoff.lock);
    handoff.changed.wait(guard, [&]() REQUIRES(handoff.lock) { return handoff.turn == mine || handoff.turn < 0; });
}

void passTurn(Handoff& handoff, int next) {
    os::PlainLock guard(handoff.lock);
    handoff.turn = next;
    handoff.changed.notifyAll();
}

bool partnerEnds(Handoff& handoff) {
    os::PlainLock guard(handoff.lock);
    return handoff.turn < 0;
}

void BM_ConditionVariableHandoff(benchmark::State& state) {
    Handoff handoff;
    std::thread partner = os::startThread("bench-partner", [&handoff] {
        for (;;) {
            waitForTurn(handoff, 1);
            if (partnerEnds(handoff)) return;
            passTurn(handoff, 0);
        }
    });
    for (auto _ : state) {
        passTurn(handoff, 1);
        waitForTurn(handoff, 0);
    }
    passTurn(handoff, -1);
    partner.join();
}
BENCHMARK(BM_ConditionVariableHandoff)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
