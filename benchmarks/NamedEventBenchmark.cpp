// How fast a set named event wakes a thread of another process: a round of ping-pong between this
// process and a partner process over two auto-reset named events, each round two wakes across
// processes (the partner waits for "ping" and sets "pong"). Beside it, in the same run, the same
// ping-pong on two bare futex words in memory shared with a partner process, as the yardstick.
//
//     bench_named_events [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "PartnerProcess.h"
#include "os/Errors.h"
#include "os/Sync.h"
#include "os/System.h"
#include "support/TemporaryMachine.h"

namespace {

constexpr const char* ANSWER_EVENTS = "--answer-events";
constexpr const wchar_t* PING = L"Global\\BenchPing";
constexpr const wchar_t* PONG = L"Global\\BenchPong";
// Generous: the partner has to start first, on a machine other programs share.
constexpr os::DWORD ROUND_TIMEOUT_MS = 10000;

using Partner = bench::PartnerProcess;

// The partner's side of the named events: this program started again with ANSWER_EVENTS.
int answerEvents() {
    os::UniqueKernelHandle ping(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, PING));
    os::UniqueKernelHandle pong(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, PONG));
    if (!ping || !pong) return 1;
    while (os::WaitForSingleObject(ping.get(), os::INFINITE) == os::WAIT_OBJECT_0) os::SetEvent(pong.get());
    return 1;
}

bool namedRound(const os::UniqueKernelHandle& ping, const os::UniqueKernelHandle& pong) {
    return os::SetEvent(ping.get()) && os::WaitForSingleObject(pong.get(), ROUND_TIMEOUT_MS) == os::WAIT_OBJECT_0;
}

void namedEventRoundTrip(benchmark::State& state) {
    testsupport::TemporaryMachine machine;
    os::UniqueKernelHandle ping(os::CreateEventW(nullptr, os::FALSE, os::FALSE, PING));
    os::UniqueKernelHandle pong(os::CreateEventW(nullptr, os::FALSE, os::FALSE, PONG));
    Partner partner([] { ::execl("/proc/self/exe", "bench_named_events", ANSWER_EVENTS, nullptr); });
    // The first round waits for the partner to start; it is not measured.
    if (!ping || !pong || !partner.started() || !namedRound(ping, pong)) {
        state.SkipWithError("the partner process did not answer");
        return;
    }
    for (auto _ : state) {
        if (!namedRound(ping, pong)) {
            state.SkipWithError("a round was not answered");
            break;
        }
    }
}

// Two words of one mapping shared by this process and its partner.
struct FutexPair {
    std::atomic<std::uint32_t> ping{0};
    std::atomic<std::uint32_t> pong{0};
};

// The bare futex calls, without the private flag, as on memory shared between processes.
void wake(std::atomic<std::uint32_t>& word) {
    word.store(1);
    ::syscall(SYS_futex, &word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void take(std::atomic<std::uint32_t>& word) {
    while (word.exchange(0) == 0) ::syscall(SYS_futex, &word, FUTEX_WAIT, 0, nullptr, nullptr, 0);
}

void bareFutexRoundTrip(benchmark::State& state) {
    void* mapping = ::mmap(nullptr, sizeof(FutexPair), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        state.SkipWithError("no shared mapping");
        return;
    }
    auto* words = new (mapping) FutexPair;
    {
        Partner partner([words] {
            for (;;) {
                take(words->ping);
                wake(words->pong);
            }
        });
        if (!partner.started()) state.SkipWithError("no partner process");
        for (auto _ : state) {
            wake(words->ping);
            take(words->pong);
        }
    }
    ::munmap(mapping, sizeof(FutexPair));
}

BENCHMARK(namedEventRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bareFutexRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], ANSWER_EVENTS) == 0) return answerEvents();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
