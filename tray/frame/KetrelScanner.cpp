#include "frame/KetrelScanner.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "os/FilesByPath.h"
#include "os/Pipes.h"
#include "os/PlainMutex.h"
#include "os/Processes.h"
#include "os/Security.h"
#include "os/Sync.h"
#include "os/System.h"
#include "os/WinThread.h"
#include "utility/Clock.h"
#include "utility/Log.h"
#include "utility/Mutex.h"

namespace tray {

namespace {

using os::UniqueKernelHandle;

constexpr os::DWORD WORKER_READY_WAIT_MS = 1000;
constexpr os::DWORD INPUT_PIPE_SIZE = 256;
constexpr os::DWORD PROBE_SIZE = 128;
constexpr os::DWORD TERMINATED_WORKER_EXIT_CODE = 0xFFFFFFFF;

// What one start pass makes. Until the pass hands them over, they are the pass's own, so a pass that
// fails, or that finds it is no longer wanted, closes them by going.
struct PassHandles {
    UniqueKernelHandle childInput;   // the monitor's standard input
    UniqueKernelHandle input;        // the tray's end of it, never written
    UniqueKernelHandle childOutput;  // the monitor's standard output and error
    UniqueKernelHandle output;       // the tray's end of it, peeked for liveness
    UniqueKernelHandle process;
};

}  // namespace

struct ScannerWatchdog::State {
    State(UptimeSource source, PassStartHook hook)
        : uptime(std::move(source)),
          passStarts(std::move(hook)),
          stopEvent(os::CreateEventW(nullptr, os::FALSE, os::FALSE, nullptr)),
          kickEvent(os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr)),
          readyEvent(os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr)) {}

    const UptimeSource uptime;
    const PassStartHook passStarts;
    // Serialises kick, stop and shutdown; re-entrant, because the probe that kick and shutdown run
    // under it may stop the monitor.
    vq::Mutex stateLock;
    // Serialises the end of a start pass with shutdown, so that a monitor is never left running after
    // shutdown. Taken after the state lock, never the other way round.
    boost::mutex spawnLock;
    const UniqueKernelHandle stopEvent;   // auto-reset: ends the worker
    const UniqueKernelHandle kickEvent;   // manual-reset: asks for one pass; reset when a pass ends
    const UniqueKernelHandle readyEvent;  // manual-reset: the worker is up

    std::wstring programFolder GUARDED_BY(stateLock);
    os::CWinThread* worker GUARDED_BY(stateLock) = nullptr;
    std::atomic<bool> running{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> shutdownRequested{false};
    std::atomic<std::uint32_t> passStart{0};
    // Raised whenever a worker is given up on. The host cannot end a thread, so a worker given up on
    // still finishes its pass; one of an older generation hands nothing over and touches no flag.
    std::atomic<std::uint32_t> generation{0};

    // The running monitor's handles. A pass sets them under the spawn lock before it sets running;
    // while running is set only the holders of the state lock touch them.
    UniqueKernelHandle input;
    UniqueKernelHandle output;
    UniqueKernelHandle process;
};

namespace {

using State = ScannerWatchdog::State;

struct WorkerStart {
    std::shared_ptr<State> state;
    std::uint32_t generation;
};

// A copy of `inheritable` that the monitor does not inherit, in place of the original.
bool makePrivateCopy(UniqueKernelHandle& inheritable, UniqueKernelHandle& copy) {
    const os::HANDLE self = os::GetCurrentProcess();
    if (!os::DuplicateHandle(self, inheritable.get(), self, copy.out(), 0, os::FALSE, os::DUPLICATE_SAME_ACCESS))
        return false;
    inheritable.reset();
    return true;
}

// Starts "<folder>\KWZTPNMonitor.exe" KWZTPNAgent on the pass's child ends. The command line must fit
// MAX_PATH with its terminator; a longer one is not cut (that would start another program) but fails.
bool runMonitor(State& state, PassHandles& pass) {
    std::wstring folder;
    {
        vq::MutexLock lock(state.stateLock);
        folder = state.programFolder;
    }
    const std::wstring commandLine =
        L"\"" + folder + L"\\" + MONITOR_PROGRAM_FILE + L"\" " + MONITOR_ARGUMENT;
    if (commandLine.size() + 1 > os::MAX_PATH) {
        os::SetLastError(os::ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');

    os::STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = os::STARTF_USESTDHANDLES;
    startup.hStdInput = pass.childInput.get();
    startup.hStdOutput = pass.childOutput.get();
    startup.hStdError = pass.childOutput.get();
    os::PROCESS_INFORMATION started{};
    if (!os::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, os::TRUE, os::CREATE_NO_WINDOW, nullptr,
                            nullptr, &startup, &started))
        return false;
    pass.process.reset(started.hProcess);
    os::CloseHandle(started.hThread);
    return true;
}

// Makes the two pipes and the process; false, with its log line written, when a step fails.
bool startMonitor(State& state, PassHandles& pass) {
    os::SECURITY_ATTRIBUTES inheritable{sizeof(os::SECURITY_ATTRIBUTES), nullptr, os::TRUE};
    UniqueKernelHandle outputReadEnd;
    if (!os::CreatePipe(outputReadEnd.out(), pass.childOutput.out(), &inheritable, 0)) {
        VQ_LOG_INFO(L"Failed to create child stdout pipe in starting external scanner.");
        return false;
    }
    if (!makePrivateCopy(outputReadEnd, pass.output)) {
        VQ_LOG_INFO(L"Failed to duplicate non-inheritable read handle in starting external scanner.");
        return false;
    }
    UniqueKernelHandle inputWriteEnd;
    if (!os::CreatePipe(pass.childInput.out(), inputWriteEnd.out(), &inheritable, INPUT_PIPE_SIZE)) {
        VQ_LOG_INFO(L"Failed to create child stdin pipe in starting external scanner.");
        return false;
    }
    if (!makePrivateCopy(inputWriteEnd, pass.input)) {
        VQ_LOG_INFO(L"Failed to duplicate non-inheritable write handle in starting external scanner.");
        return false;
    }
    if (!runMonitor(state, pass)) {
        VQ_LOG_INFO(L"Failed to create Ketrel scanner process.");
        return false;
    }
    return true;
}

// One start pass, run by the worker of `generation`.
void spawnScanner(State& state, std::uint32_t generation) {
    if (state.running || state.shutdownRequested) return;
    PassHandles pass;
    try {
        if (!startMonitor(state, pass)) return;
    } catch (...) {
        VQ_LOG_WARNING(L"External process scanner failed to start.");
        return;
    }
    // The monitor holds its own copies now.
    pass.childOutput.reset();
    pass.childInput.reset();
    {
        boost::lock_guard<boost::mutex> spawnGuard(state.spawnLock);
        if (state.shutdownRequested) {
            pass = PassHandles();
            VQ_LOG_INFO(L"Ketrel process scanner is stopped in spawnScanner due to shutdown request.");
        } else if (generation != state.generation) {
            // Given up on while it started the monitor: a newer worker is in charge now.
            pass = PassHandles();
            VQ_LOG_INFO(L"Ketrel process scanner is let go in spawnScanner: its worker was given up on.");
            return;
        } else {
            state.input = std::move(pass.input);
            state.output = std::move(pass.output);
            state.process = std::move(pass.process);
            state.running = true;
        }
    }
    VQ_LOG_INFO(L"Ketrel process scanner is started successfully.");
}

os::UINT workerThread(void* parameter) {
    const std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(parameter));
    State& state = *start->state;
    os::SetEvent(state.readyEvent.get());
    const os::HANDLE events[] = {state.kickEvent.get(), state.stopEvent.get()};
    while (!state.shutdownRequested) {
        const os::DWORD outcome = os::WaitForMultipleObjects(2, events, os::FALSE, os::INFINITE);
        if (outcome == os::WAIT_OBJECT_0 + 1) break;
        if (outcome != os::WAIT_OBJECT_0) continue;
        state.passStart = state.uptime();
        state.busy = true;
        if (state.passStarts) state.passStarts();
        spawnScanner(state, start->generation);
        // A worker given up on leaves the flag and the kick to the one that replaced it.
        if (start->generation != state.generation) break;
        state.busy = false;
        os::ResetEvent(state.kickEvent.get());
    }
    return 0;
}

// Gives up on a worker whose pass has hung; the next kick starts a new one.
void terminateWorker(State& state) REQUIRES(state.stateLock) {
    if (state.worker == nullptr) return;
    os::ResetEvent(state.readyEvent.get());
    if (os::TerminateThread(state.worker->m_hThread, TERMINATED_WORKER_EXIT_CODE)) {
        state.busy = false;
        writeTrayLog(L"Terminated not responding KetrelScanner worker thread. ", __LINE__);
    } else {
        writeTrayLog(L"Failed to terminate KetrelScanner worker thread. " + formatErrorText(os::GetLastError()),
                     __LINE__);
    }
    ++state.generation;
    state.worker = nullptr;
}

// Reads and drops what the monitor wrote, as much as was waiting when it was looked at, so the probe
// never waits and a monitor that writes never fills its pipe.
void drainOutput(os::HANDLE output) {
    os::DWORD waiting = 0;
    if (!os::PeekNamedPipe(output, nullptr, 0, nullptr, &waiting, nullptr)) return;
    char buffer[4096];
    while (waiting > 0) {
        os::DWORD taken = 0;
        const os::DWORD ask = std::min<os::DWORD>(waiting, sizeof buffer);
        if (!os::ReadFile(output, buffer, ask, &taken, nullptr) || taken == 0) return;
        waiting -= std::min(waiting, taken);
    }
}

}  // namespace

std::uint32_t tickUptimeSeconds() {
    struct Ticks {
        os::PlainMutex mutex;
        std::uint32_t lastTick GUARDED_BY(mutex) = 0;
        std::uint32_t wraps GUARDED_BY(mutex) = 0;
    };
    static Ticks ticks;
    os::PlainLock lock(ticks.mutex);
    return static_cast<std::uint32_t>(vq::getUptimeSeconds(ticks.lastTick, ticks.wraps));
}

ScannerWatchdog::ScannerWatchdog(UptimeSource uptime, PassStartHook passStarts)
    : state_(std::make_shared<State>(std::move(uptime), std::move(passStarts))) {}

ScannerWatchdog::~ScannerWatchdog() { shutdown(); }

void ScannerWatchdog::kick(const std::wstring& folder) {
    State& state = *state_;
    vq::MutexLock lock(state.stateLock);
    state.programFolder = folder;
    if (state.shutdownRequested) return;
    if (state.worker == nullptr) {
        auto start = std::make_unique<WorkerStart>(WorkerStart{state_, state.generation});
        state.worker = os::AfxBeginThread(workerThread, start.get());
        if (state.worker == nullptr) {
            writeTrayLog(L"Failed to spwan KetrelScanner worker thread. " + formatErrorText(os::GetLastError()),
                         __LINE__);
            return;
        }
        start.release();  // the worker owns it now
    }
    os::WaitForSingleObject(state.readyEvent.get(), WORKER_READY_WAIT_MS);
    if (state.busy) {
        if (static_cast<std::uint32_t>(state.uptime() - state.passStart) > HUNG_PASS_SECONDS) terminateWorker(state);
        return;
    }
    if (!isMonitorAlive()) os::SetEvent(state.kickEvent.get());
}

bool ScannerWatchdog::isMonitorAlive() {
    State& state = *state_;
    vq::MutexLock lock(state.stateLock);
    if (!state.running) return false;
    char probe[PROBE_SIZE];
    os::DWORD copied = 0;
    if (!os::PeekNamedPipe(state.output.get(), probe, sizeof probe, &copied, nullptr, nullptr)) {
        stop();
        return false;
    }
    if (copied > 0) drainOutput(state.output.get());
    return true;
}

void ScannerWatchdog::stop() {
    State& state = *state_;
    vq::MutexLock lock(state.stateLock);
    if (!state.running) return;
    state.output.reset();
    state.input.reset();
    state.process.reset();
    state.running = false;
    VQ_LOG_INFO(L"Ketrel process scanner is stopped.");
}

void ScannerWatchdog::shutdown() {
    State& state = *state_;
    vq::MutexLock lock(state.stateLock);
    boost::lock_guard<boost::mutex> spawnGuard(state.spawnLock);
    state.shutdownRequested = true;
    os::SetEvent(state.stopEvent.get());
    if (isMonitorAlive()) stop();
}

ScannerWatchdog& processScannerWatchdog() {
    // Never destroyed: the worker may still run its pass while the process exits.
    static ScannerWatchdog* const watchdog = new ScannerWatchdog();
    return *watchdog;
}

namespace KetrelScanner {
void kick(const std::wstring& folder) { processScannerWatchdog().kick(folder); }
bool isMonitorAlive() { return processScannerWatchdog().isMonitorAlive(); }
void stop() { processScannerWatchdog().stop(); }
void shutdown() { processScannerWatchdog().shutdown(); }
}  // namespace KetrelScanner

}  // namespace tray
