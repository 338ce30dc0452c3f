// The process-scanner watchdog with the real monitor stand-in in a machine: what the watchdog starts,
// how it notices a monitor that has gone, and what it does with a monitor that hangs, writes, or
// cannot be started. The monitor reports what it did to the machine's report file; the watchdog's log
// lines are captured.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/KetrelScanner.h"
#include "foundation/TrayLog.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"
#include "utility/LogCapture.h"
#include "utility/StringConversion.h"

namespace {

using nlohmann::json;
using testsupport::waitUntil;

const std::wstring PROGRAM_FOLDER = L"C:\\Program Files\\KWZ\\KWZ TPN";
const std::wstring STOPPED = L"Ketrel process scanner is stopped.";
const std::wstring STARTED = L"Ketrel process scanner is started successfully.";

class KetrelScannerTest : public ::testing::Test {
protected:
    KetrelScannerTest() {
        const std::filesystem::path folder = std::filesystem::path(machine.root()) / "drive_c/Program Files/KWZ/KWZ TPN";
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(MONITOR_PROGRAM, folder / "KWZTPNMonitor.exe");
    }
    ~KetrelScannerTest() override {
        // Monitors told to hang outlive the tray's ends of their pipes; the others end with them.
        for (const json& started : reports("started")) ::kill(started["pid"].get<pid_t>(), SIGKILL);
    }

    // The monitor's reports of the kind `event` so far.
    std::vector<json> reports(const std::string& event) const {
        std::vector<json> found;
        std::ifstream file(machine.hostPath("monitor-reports.jsonl"));
        for (std::string line; std::getline(file, line);) {
            json report = json::parse(line, nullptr, false);
            if (!report.is_discarded() && report.value("event", "") == event) found.push_back(report);
        }
        return found;
    }
    bool reported(const std::string& event, std::size_t count = 1) const { return reports(event).size() >= count; }
    // The watchdog holds a live monitor, and the `count`th monitor has written its start report: a
    // process the watchdog made reports a moment after it exists.
    bool monitorStarted(std::size_t count) { return watchdog.isMonitorAlive() && reported("started", count); }

    // What the monitors reported and the watchdog logged so far, for a wait that ran out.
    std::string whatHappened() const {
        std::ifstream file(machine.hostPath("monitor-reports.jsonl"));
        std::string text = "monitor reports:\n" + std::string(std::istreambuf_iterator<char>(file), {}) + "log:";
        for (const std::wstring& message : log.messages()) text += "\n  " + vq::wideToUtf8(message);
        return text;
    }

    std::size_t logged(const std::wstring& line) const {
        const std::vector<std::wstring> messages = log.messages();
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), line));
    }

    // One tick of the hidden frame's timer while the agent runs: a probe, and a kick when it failed.
    void tick(const std::wstring& folder = PROGRAM_FOLDER) {
        if (!watchdog.isMonitorAlive()) watchdog.kick(folder);
    }

    testsupport::TestMachine machine;
    vq::LogCapture log;
    tray::ScannerWatchdog watchdog;
};

TEST_F(KetrelScannerTest, StartsTheMonitorWithTheAgentsNameAndLetsItGoByClosingItsPipes) {
    tick();
    ASSERT_TRUE(waitUntil([&] { return monitorStarted(1); }, [&] { return whatHappened(); }));
    const std::vector<json> started = reports("started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["arguments"], json::array({"KWZTPNAgent"}));
    EXPECT_EQ(logged(STARTED), 1u);

    tick();
    EXPECT_TRUE(watchdog.isMonitorAlive());
    EXPECT_EQ(reports("started").size(), 1u) << "a tick with the monitor alive starts nothing";

    watchdog.stop();
    EXPECT_EQ(logged(STOPPED), 1u);
    EXPECT_FALSE(watchdog.isMonitorAlive());
    EXPECT_TRUE(waitUntil([&] { return reported("input-ended"); }, [&] { return whatHappened(); }))
        << "its input ends when the tray lets it go";
    watchdog.stop();
    EXPECT_EQ(logged(STOPPED), 1u) << "a stop without a monitor does nothing and logs nothing";
}

TEST_F(KetrelScannerTest, AMonitorThatWasKilledIsStartedAgainInTheNextTick) {
    tick();
    ASSERT_TRUE(waitUntil([&] { return monitorStarted(1); }, [&] { return whatHappened(); }));
    ASSERT_EQ(::kill(reports("started")[0]["pid"].get<pid_t>(), SIGKILL), 0);

    // The tick that finds the pipe broken lets the monitor go and kicks a new start at once.
    ASSERT_TRUE(waitUntil([&] {
        tick();
        return reported("started", 2);
    }, [&] { return whatHappened(); }));
    EXPECT_EQ(logged(STOPPED), 1u);
    EXPECT_TRUE(waitUntil([&] { return watchdog.isMonitorAlive(); }, [&] { return whatHappened(); }));
    EXPECT_EQ(logged(STARTED), 2u);
}

TEST_F(KetrelScannerTest, AMonitorThatHangsIsLetGoWithoutWaitingAndAnotherIsStarted) {
    machine.createFile("monitor-options", "--hang\n");
    tick();
    ASSERT_TRUE(waitUntil([&] { return monitorStarted(1); }, [&] { return whatHappened(); }));
    watchdog.stop();
    ASSERT_TRUE(waitUntil([&] { return reported("hanging"); }, [&] { return whatHappened(); }))
        << "it outlives the end of its input";

    // The tray neither kills nor waits for the one that hangs: the next tick starts another beside it
    // (ticks go on as the frame's timer's do, since one that comes while the first pass ends asks for nothing).
    ASSERT_TRUE(waitUntil([&] {
        tick();
        return monitorStarted(2);
    }, [&] { return whatHappened(); })) << reports("started").size();
    const std::vector<json> started = reports("started");
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(::kill(started[0]["pid"].get<pid_t>(), 0), 0) << "the hanging monitor still runs";
}

TEST_F(KetrelScannerTest, OutputWaitingInTheMonitorsPipeCountsAsAliveAndIsDrained) {
    // Far more than a pipe holds: the monitor finishes writing only when the probe drains its pipe.
    machine.createFile("monitor-options", "--write 1048576\n");
    tick();
    ASSERT_TRUE(waitUntil([&] { return monitorStarted(1); }, [&] { return whatHappened(); }));
    bool alwaysAlive = true;
    EXPECT_TRUE(waitUntil([&] {
        alwaysAlive = alwaysAlive && watchdog.isMonitorAlive();
        return reported("wrote");
    }, [&] { return whatHappened(); }));
    EXPECT_TRUE(alwaysAlive);
    EXPECT_TRUE(watchdog.isMonitorAlive());
    EXPECT_EQ(reports("started").size(), 1u);
    EXPECT_EQ(logged(STOPPED), 0u);
}

std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// Passes that wait at their start until the test admits them, so that the test knows when the one
// before has ended whole: a pass that fails logs its line before it lets go of what it made. The
// watchdog's clock stands still, so no pass is ever given up on.
class AdmittedPassTest : public KetrelScannerTest {
protected:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int begun = 0;
        int admitted = 0;
    };

    ~AdmittedPassTest() override { admit(std::numeric_limits<int>::max()); }

    void admit(int passes) {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->admitted = passes;
        gate->changed.notify_all();
    }
    int begun() {
        std::lock_guard<std::mutex> lock(gate->mutex);
        return gate->begun;
    }
    // Ticks as the frame's timer does until `passes` passes have begun: a tick while a pass runs
    // asks for nothing, so one tick alone may not start the next pass.
    ::testing::AssertionResult tickUntilBegun(int passes, const std::wstring& folder) {
        return waitUntil([&] {
            if (!admitted.isMonitorAlive()) admitted.kick(folder);
            return begun() >= passes;
        }, [&] { return whatHappened(); });
    }

    // Shared with the worker, which may outlive the test's own objects.
    const std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    tray::ScannerWatchdog admitted{[] { return std::uint32_t{0}; },
                                   [gate = gate] {
                                       std::unique_lock<std::mutex> lock(gate->mutex);
                                       const int pass = ++gate->begun;
                                       gate->changed.wait(lock, [&] { return pass <= gate->admitted; });
                                   }};
};

TEST_F(AdmittedPassTest, ACommandLineLongerThanMaxPathFailsThePassAndLeavesNothingOpen) {
    // 2 quotes, the folder, "\KWZTPNMonitor.exe", a blank and "KWZTPNAgent" with the terminator: 261.
    const std::wstring folder = L"C:\\" + std::wstring(225, L'f');
    const std::wstring failed = L"Failed to create Ketrel scanner process.";
    admit(1);
    ASSERT_TRUE(tickUntilBegun(1, folder));
    ASSERT_TRUE(waitUntil([&] { return logged(failed) == 1; }, [&] { return whatHappened(); }));
    // The second pass waits at its start: the first has ended and let go of everything.
    ASSERT_TRUE(tickUntilBegun(2, folder)) << begun();
    const std::size_t descriptors = openDescriptors();
    for (int pass = 2; pass <= 4; ++pass) {
        admit(pass);
        ASSERT_TRUE(waitUntil([&] { return logged(failed) == static_cast<std::size_t>(pass); },
                              [&] { return whatHappened(); }));
        ASSERT_TRUE(tickUntilBegun(pass + 1, folder)) << begun();
    }
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_FALSE(admitted.isMonitorAlive());
    EXPECT_TRUE(reports("started").empty());
}

TEST_F(KetrelScannerTest, AfterShutdownTheMonitorIsGoneAndKicksStartNothing) {
    tick();
    ASSERT_TRUE(waitUntil([&] { return monitorStarted(1); }, [&] { return whatHappened(); }));
    watchdog.shutdown();
    EXPECT_EQ(logged(STOPPED), 1u);
    EXPECT_TRUE(waitUntil([&] { return reported("input-ended"); }, [&] { return whatHappened(); }));
    watchdog.kick(PROGRAM_FOLDER);
    watchdog.kick(PROGRAM_FOLDER);
    EXPECT_FALSE(watchdog.isMonitorAlive());
    EXPECT_EQ(reports("started").size(), 1u);
}

// A watchdog whose clock the test sets and whose first start pass hangs until the test lets it go.
class HungPassTest : public KetrelScannerTest {
protected:
    HungPassTest() {
        machine.createFolder(TRAY_LOG_FOLDER);
        tray::setTrayLogUserName(L"Eve");
    }
    ~HungPassTest() override {
        release();
        tray::setTrayLogUserName(L"");
    }

    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    std::string trayLog() const {
        std::ifstream file(machine.hostPath(TRAY_LOG_FOLDER + "/UI_Eve.log"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    static inline const std::string TRAY_LOG_FOLDER =
        "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log";
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::atomic<int> passes{0};
    std::atomic<std::uint32_t> seconds{100};
    tray::ScannerWatchdog hanging{[this] { return seconds.load(); },
                                  [this] {
                                      if (++passes > 1) return;
                                      std::unique_lock<std::mutex> lock(mutex);
                                      changed.wait(lock, [this] { return released; });
                                  }};
};

TEST_F(HungPassTest, APassHungForMoreThanFifteenSecondsHasItsWorkerGivenUpOnItsLateMonitorLetGoAndTheNextTickStartsAnother) {
    const std::string terminated = "Terminated not responding KetrelScanner worker thread. ";
    hanging.kick(PROGRAM_FOLDER);
    ASSERT_TRUE(waitUntil([&] { return passes == 1; }, [&] { return whatHappened(); }));

    seconds = 115;
    hanging.kick(PROGRAM_FOLDER);
    EXPECT_EQ(trayLog().find(terminated), std::string::npos) << "15 seconds are not more than 15";
    seconds = 116;
    hanging.kick(PROGRAM_FOLDER);
    EXPECT_NE(trayLog().find(terminated), std::string::npos) << trayLog();

    // The worker given up on still finishes its pass: the monitor it starts late is let go at once.
    release();
    ASSERT_TRUE(waitUntil([&] { return reported("input-ended"); }, [&] { return whatHappened(); }));
    EXPECT_EQ(logged(L"Ketrel process scanner is let go in spawnScanner: its worker was given up on."), 1u);
    EXPECT_EQ(logged(STARTED), 0u);
    EXPECT_FALSE(hanging.isMonitorAlive());

    // The next tick starts a new worker, whose pass begins at once: the kick is still asked for.
    hanging.kick(PROGRAM_FOLDER);
    ASSERT_TRUE(waitUntil([&] { return hanging.isMonitorAlive() && reported("started", 2); },
                          [&] { return whatHappened(); }));
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(reports("started").size(), 2u);
}

}  // namespace
