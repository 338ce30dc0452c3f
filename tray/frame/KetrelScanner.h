#pragma once
// The watchdog of the process-scanner program KWZTPNMonitor. While the agent service runs, the hidden
// frame's timer asks on every tick whether the monitor is still there (isMonitorAlive) and, when it is
// not, kicks the watchdog, whose worker thread starts it again: two anonymous pipes and a process,
// made off the user-interface thread so that a slow start never blocks it. The tray and the monitor
// exchange no data: the monitor's output pipe is only peeked as a liveness probe, and closing the
// tray's ends of the pipes is the only signal the monitor gets to end. The tray never kills it and
// never waits for it.
//
// The process has one watchdog (the free functions of namespace KetrelScanner); tests make their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tray {

constexpr const wchar_t* MONITOR_PROGRAM_FILE = L"KWZTPNMonitor.exe";
// The monitor's one argument: a fixed text, not the product identity's service name.
constexpr const wchar_t* MONITOR_ARGUMENT = L"KWZTPNAgent";
// A start pass still running this many seconds after it began has its worker given up on.
constexpr std::uint32_t HUNG_PASS_SECONDS = 15;

// Seconds on a clock that only moves forward; the watchdog measures its start passes with it.
using UptimeSource = std::function<std::uint32_t()>;
// GetTickCount's seconds, carried over its wrap-arounds; any thread may read it.
std::uint32_t tickUptimeSeconds();
// Run by the worker as each start pass begins; tests hold a pass there to see it hang.
using PassStartHook = std::function<void()>;

class ScannerWatchdog {
public:
    explicit ScannerWatchdog(UptimeSource uptime = tickUptimeSeconds, PassStartHook passStarts = PassStartHook());
    // Shuts the watchdog down; a worker still inside a pass finishes it on its own and lets go of
    // what it started.
    ~ScannerWatchdog();
    ScannerWatchdog(const ScannerWatchdog&) = delete;
    ScannerWatchdog& operator=(const ScannerWatchdog&) = delete;

    // Asks for a start of the monitor from `folder` (the tray program's own folder) unless one is
    // alive or a pass runs; gives up on a pass that has run more than HUNG_PASS_SECONDS.
    void kick(const std::wstring& folder);
    // Whether the monitor still holds its output pipe. Output it wrote counts as alive and is read
    // and dropped, so a monitor that writes never blocks on a full pipe. A monitor found gone is let go.
    bool isMonitorAlive();
    // Lets the running monitor go: closes the tray's ends of its pipes and its process handle.
    void stop();
    // Final: stops the running monitor and ends the worker; later kicks only store the folder.
    void shutdown();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The process's watchdog, kept until the process ends (its worker may outlive every other object).
ScannerWatchdog& processScannerWatchdog();

namespace KetrelScanner {
void kick(const std::wstring& folder);
bool isMonitorAlive();
void stop();
void shutdown();
}  // namespace KetrelScanner

}  // namespace tray
