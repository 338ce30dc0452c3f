// The tray program KWZTPNUI under a long stream of the agent's messages with faults mixed in: the
// real program in a machine with its desktop, the watcher and the agent stand-in as services, and
// this process as the agent's side of the user-interface channel (FaultyAgentWriter). Afterwards the
// tray must still answer, end when told, and hold every acknowledged list item and kept
// notification (SoakLedger, against the list dump the tray writes at exit under the test setting).
// Meanwhile the person at the desktop closes the dialogs the tray opens and answers its detections
// (DialogCloser). Each acknowledged detection must have been answered, wait still, or have been
// refused at the tray's bound with its log line; at the end a burst of more distinct detections than
// the bound, while one is shown, must leave exactly the bound waiting.
//
// SOAK_MESSAGES sets the number of messages (3000 by default, as ctest runs it; `make soak` runs
// 100000). From 20000 messages on, the tray's resident memory after the run must also stay within
// 10% of its memory after the first 10000 messages.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "DialogCloser.h"
#include "FaultyAgentWriter.h"
#include "ProcessFigures.h"
#include "Kernel/WatcherPipe.h"
#include "SoakLedger.h"
#include "SoakPlan.h"
#include "machine-core/DesktopClient.h"
#include "os/Errors.h"
#include "os/Services.h"
#include "support/InstalledAgent.h"
#include "support/ServiceTesting.h"
#include "support/TestMachine.h"
#include "support/TimeFactor.h"
#include "support/WaitUntil.h"
#include "queues/DetectedThreat.h"
#include "tray/program/InstalledTray.h"
#include "tray/program/RunningWatcher.h"
#include "utility/StringConversion.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

constexpr std::uint64_t DEFAULT_MESSAGES = 3000;
constexpr std::uint64_t MEMORY_BASELINE_AT = 10000;
constexpr double MEMORY_TOLERANCE = 0.10;
constexpr std::size_t STATUS_CHANNEL_FIELD = 4;
constexpr std::uint8_t QUARANTINE_LIST_KIND = 0;
constexpr std::uint8_t ALLOWED_LIST_KIND = 1;
constexpr int CLIENT_REGISTRATION_TYPE = 22;
constexpr int CONFIG_DATA_TYPE = 12;
constexpr std::size_t CATALOGUES_PER_REGISTRATION = 2;
// A closed toast opens the next one, and an answered detection's prompt the next detection's, a
// moment later.
const std::chrono::milliseconds NEXT_DIALOG_WAIT = testsupport::scaledDeadline(std::chrono::milliseconds(300));
// The burst at the end: this many distinct detections beyond those the tray shows and holds.
constexpr std::size_t BURST_BEYOND_THE_BOUND = 5;
constexpr const char* DETECTED_NODE_COMMAND = "UIProcessDetectedNodeXCmdMsgStruct";
constexpr std::size_t DECISION_NODE_FIELD = 1;
// How often the person closes the dialogs the tray has open, in messages.
constexpr std::uint64_t CLOSE_DIALOGS_EVERY = 500;

// The agent's characteristics, which it sends whenever the tray asks. Without a catalogue the tray's
// frame asks for its registration's lists again every few ticks, emptying its quarantine list.
const Json CHARACTERISTICS = {
    {"op", "add-list-item"},
    {"list", 4},
    {"message", "ConfigDataMsgStruct"},
    {"fields",
     {4, 2, 0,
      {{"Starts at log-on", "The program arranged to start each time a user logs on.", 1, ""},
       {"Hides its window", "The program runs without a visible window.", 1, ""}}}}};

std::uint64_t messageCount() {
    const char* text = std::getenv("SOAK_MESSAGES");
    return text != nullptr && *text != '\0' ? std::stoull(text) : DEFAULT_MESSAGES;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The watcher accepts no stop control, so it stops as a crash would stop it, and starts again through
// the service manager. 0 when the service reached the state; else the error of the step that
// failed, or 258 when it did not get there in time.
os::DWORD setWatcherRunning(bool running) {
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle service(
        os::OpenServiceW(manager.get(), vq::WatcherPipe::WATCHER_SERVICE_NAME, os::SERVICE_ALL_ACCESS));
    if (!service) return os::GetLastError();
    if (running) {
        if (!os::StartServiceW(service.get(), 0, nullptr)) return os::GetLastError();
    } else {
        const os::DWORD pid = testsupport::serviceStatus(service.get()).dwProcessId;
        if (pid == 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0) return os::ERROR_INVALID_HANDLE;
    }
    return testsupport::waitForServiceState(service.get(), running ? os::SERVICE_RUNNING : os::SERVICE_STOPPED) ? 0 : 258;
}

const char* outcomeName(soak::Outcome outcome) {
    switch (outcome) {
    case soak::Outcome::Acknowledged: return "acknowledged";
    case soak::Outcome::Unacknowledged: return "delivered without acknowledgement";
    case soak::Outcome::NotDelivered: return "not delivered";
    }
    return "";
}

const char* faultName(soak::Fault fault) {
    switch (fault) {
    case soak::Fault::None: return "none";
    case soak::Fault::AckDropped: return "acknowledgement dropped";
    case soak::Fault::SlowWriter: return "slow writer";
    case soak::Fault::StalledWriter: return "stalled writer";
    case soak::Fault::StalledBeforeAck: return "stalled before acknowledging";
    case soak::Fault::EmptyDisconnect: return "disconnected without a byte";
    case soak::Fault::DisconnectBeforeAck: return "disconnected before the acknowledgement";
    }
    return "";
}

template <class Key>
void printCounts(const char* title, const std::map<Key, std::uint64_t>& counts) {
    std::cout << title << "\n";
    for (const auto& [key, count] : counts) std::cout << "  " << key << ": " << count << "\n";
}

class TraySoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        traytests::installTrayProgram(machine);
        std::ifstream events(std::string(KWZ_SAMPLE_CONFIG) + "/EN_US/ReportableEvents.xml", std::ios::binary);
        machine.createFile(traytests::TRAY_DATA_FOLDER + "/config/EN_US/ReportableEvents.xml",
                           std::string(std::istreambuf_iterator<char>(events), {}));
        traytests::setAgentParameter(L"TrayTimerPeriodMs", L"100");
        traytests::setAgentParameter(L"TrayListDumpAtExit", L"1");
        // Detections are removed once the person lets them: each opens the save-your-work prompt,
        // whose answer (Esc) brings the agent the decision with the detection's node.
        traytests::setUiOption(L"AutoRemoveMalware", 1);
        traytests::setUiOption(L"ShowSaveYourDocuments", 1);
        traytests::startWatcherService(machine);
        ASSERT_TRUE(agent.start());
    }

    std::size_t requestsFor(std::uint8_t kind) const {
        std::size_t count = 0;
        for (const Json& report : agent.waitForReports("command", 1))
            if (report["name"] == "UIRequestInfoXCmdMsgStruct" && report["fields"][0] == kind) ++count;
        return count;
    }

    // The channel name the tray registered with.
    std::wstring channelName() const {
        for (const Json& report : agent.waitForReports("command", 1))
            if (report["name"] == "UIStatusXCmdMsgStruct" && report["fields"][0] == 1)
                return vq::utf8ToWide(report["fields"][STATUS_CHANNEL_FIELD].get<std::string>());
        return std::wstring();
    }

    // The decisions on detections the agent got, by node.
    std::map<std::string, std::size_t> decisionsByNode() const {
        std::map<std::string, std::size_t> found;
        for (const Json& report : agent.waitForReports("command", 1))
            if (report["name"] == DETECTED_NODE_COMMAND) ++found[report["fields"][DECISION_NODE_FIELD].dump()];
        return found;
    }

    // The messages of `type` the agent delivered to the tray (with both acknowledgements).
    std::size_t deliveredByTheAgent(int type) const {
        std::size_t count = 0;
        for (const Json& report : agent.waitForReports("delivered", 1))
            if (report.value("type", 0) == type && report.value("ok", false)) ++count;
        return count;
    }

    // The log folder's files whose names begin with `prefix`, one after the other: "UI_" the tray
    // log, "UIEvent_" the users' event logs the watcher writes (UTF-16LE).
    std::string logFiles(const std::string& prefix) const {
        std::string text;
        std::error_code ignored;
        for (const auto& file : std::filesystem::directory_iterator(machine.hostPath(traytests::TRAY_LOG_FOLDER), ignored))
            if (file.path().filename().string().rfind(prefix, 0) == 0) text += readFile(file.path());
        return text;
    }

    // Each registration brings the catalogue twice: asked for alone, and with every list.
    void waitForCatalogues() const {
        const std::size_t expected = CATALOGUES_PER_REGISTRATION * (1 + quarantineRestarts);
        ASSERT_TRUE(waitUntil([&] { return deliveredByTheAgent(CONFIG_DATA_TYPE) >= expected; }))
            << "the agent's catalogue did not reach the tray";
    }

    // The person closes the tray's dialogs until none is left (closing one may bring up the next):
    // none is left only when none came back within a while after the last was closed.
    void closeEveryDialog(os::detail::DesktopClient& desktop, pid_t pid) {
        EXPECT_TRUE(waitUntil(
            [&] {
                dialogsClosed += soak::closeDialogsOf(desktop, pid);
                if (soak::dialogsOf(desktop, pid) != 0) return false;
                std::this_thread::sleep_for(NEXT_DIALOG_WAIT);
                return soak::dialogsOf(desktop, pid) == 0;
            },
            [&] { return desktop.state(); }))
            << "the tray's dialogs did not close";
    }

    // Delivers one step of the stream (a restart until the tray took it) and books what it did.
    void deliver(soak::FaultyAgentWriter& writer, const soak::Step& step) {
        const bool restart = step.effect.kind == soak::Effect::Kind::QuarantineRestart ||
                             step.effect.kind == soak::Effect::Kind::AllowedRestart;
        soak::Outcome outcome = writer.deliver(step.bytes, step.fault);
        while (restart && outcome == soak::Outcome::NotDelivered) outcome = writer.deliver(step.bytes, step.fault);
        ASSERT_TRUE(!restart || outcome == soak::Outcome::Acknowledged) << "a restart went without its acknowledgement";
        ledger.record(step.effect, outcome);
        ++byClass[step.label];
        ++byFault[faultName(step.fault)];
        ++byOutcome[outcomeName(outcome)];
        if (step.effect.kind != soak::Effect::Kind::QuarantineRestart) return;
        // The agent answers the registration's requests before the stream goes on, as it would:
        // the catalogue must reach the tray before its frame asks again.
        ++quarantineRestarts;
        ASSERT_NO_FATAL_FAILURE(waitForCatalogues());
    }

    testsupport::TestMachine machine;
    testsupport::InstalledAgent agent{machine, AGENT_PROGRAM, "KWZTPNAgent", {CHARACTERISTICS}};
    soak::SoakLedger ledger{tray::DETECTIONS_WAITING_AT_MOST};
    std::map<std::string, std::uint64_t> byClass, byFault, byOutcome;
    std::size_t quarantineRestarts = 0;
    std::size_t dialogsClosed = 0;
};

TEST_F(TraySoakTest, ManyMessagesWithFaultsLeaveTheListsWholeAndTheTrayAnswering) {
    const std::uint64_t total = messageCount();
    const bool checkMemory = total >= 2 * MEMORY_BASELINE_AT;
    testsupport::ChildProcess& tray = machine.start(traytests::trayCommand(machine));
    ASSERT_TRUE(waitUntil([&] { return requestsFor(QUARANTINE_LIST_KIND) == 1; })) << "the tray did not register";
    ASSERT_NO_FATAL_FAILURE(waitForCatalogues());
    std::size_t requestsWithTheWatcherBack = 0;
    std::size_t restartsWithTheWatcherBack = 0;
    const std::wstring channel = channelName();
    ASSERT_FALSE(channel.empty());
    const pid_t pid = tray.pid();

    soak::SoakPlan plan(total);
    soak::FaultyAgentWriter writer(channel);
    os::detail::DesktopClient desktop(machine.root(), 1);
    std::uint64_t baselineKb = 0;
    std::map<std::string, int> baselineThreads;
    const auto started = std::chrono::steady_clock::now();
    for (std::uint64_t index = 0; index < total; ++index) {
        if (index == total * 2 / 10) {
            ASSERT_EQ(setWatcherRunning(false), 0u) << "stopping the watcher";
        }
        if (index == total * 4 / 10) {
            ASSERT_EQ(setWatcherRunning(true), 0u) << "starting the watcher";
        }
        // While the watcher is down, a registration holds the reader up in its check for the
        // watcher, and the frame asks for the lists again on its own; from here on, nothing may.
        if (index == total * 7 / 10) {
            requestsWithTheWatcherBack = requestsFor(QUARANTINE_LIST_KIND);
            restartsWithTheWatcherBack = quarantineRestarts;
        }
        for (const soak::Step& step : plan.stepsAt(index)) {
            deliver(writer, step);
            if (HasFatalFailure()) return;
        }
        if ((index + 1) % CLOSE_DIALOGS_EVERY == 0) dialogsClosed += soak::closeDialogsOf(desktop, pid);
        if (index + 1 == MEMORY_BASELINE_AT) {
            closeEveryDialog(desktop, pid);
            baselineKb = soak::residentKb(pid);
            baselineThreads = soak::threadsByName(pid);
        }
        if ((index + 1) % (total / 10 == 0 ? 1 : total / 10) == 0)
            std::cout << "soak: " << index + 1 << " of " << total << " messages, tray resident "
                      << soak::residentKb(pid) << " kB" << std::endl;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The round trip: an item added, on which the tray empties its allowed items and asks the agent
    // for them; then every allowed id once more, which must all be there at the end.
    const std::size_t before = requestsFor(ALLOWED_LIST_KIND);
    for (const soak::Step& step : soak::SoakPlan::allowedRestart()) ASSERT_NO_FATAL_FAILURE(deliver(writer, step));
    EXPECT_TRUE(waitUntil([&] { return requestsFor(ALLOWED_LIST_KIND) == before + 1; }))
        << "the tray did not ask for its allowed items after the run";
    for (const soak::Step& step : soak::SoakPlan::allowedRound()) deliver(writer, step);
    closeEveryDialog(desktop, pid);
    const std::uint64_t afterKb = soak::residentKb(pid);
    const std::map<std::string, int> afterThreads = soak::threadsByName(pid);

    // A burst while the person is away: its first detection shown, then more distinct ones than
    // the tray holds.
    ASSERT_NO_FATAL_FAILURE(deliver(writer, soak::SoakPlan::burstsFirstDetection()));
    ASSERT_TRUE(waitUntil([&] { return soak::detectionPromptsOf(desktop, pid) == 1; }, [&] { return desktop.state(); }))
        << "the burst's first detection was not shown";
    const std::size_t burst = 1 + tray::DETECTIONS_WAITING_AT_MOST + BURST_BEYOND_THE_BOUND;
    for (const soak::Step& step : soak::SoakPlan::restOfBurst(burst)) deliver(writer, step);
    soak::DetectionsSeen seen;
    seen.shownAtExit = soak::detectionPromptsOf(desktop, pid);

    // The person ends the program from its icon: its frame and reader must end within their waits.
    EXPECT_FALSE(traytests::chooseFromIconMenu(desktop, traytests::TRAY_EXIT_COMMAND).empty())
        << "the icon's menu did not answer";
    const std::optional<int> exitStatus = tray.wait(testsupport::TestMachine::PROCESS_TIMEOUT);
    EXPECT_EQ(exitStatus, std::optional<int>(0)) << "the tray did not end when told (a stuck thread?)";

    const std::string log = logFiles("UI_");
    const soak::ListDump dump = soak::readListDump(log);
    seen.answered = decisionsByNode();
    const std::vector<std::string> differences = ledger.differences(dump, seen);
    for (const std::string& difference : differences) ADD_FAILURE() << difference;
    // No difference means something only where the ledger required items: the last tenth of the
    // stream restarts no list, and the allowed items end with a round of every id.
    const std::map<std::string, std::size_t> required = ledger.expectedCounts();
    EXPECT_GT(required.at("quarantine"), 0u) << "no quarantine item was acknowledged after its last restart";
    EXPECT_GT(required.at("allowed"), 0u) << "no allowed item was acknowledged after its last restart";
    // The burst filled the tray's hold: the ledger's bound is not met by an empty one.
    const auto waiting = dump.counts.find("detections");
    EXPECT_EQ(waiting == dump.counts.end() ? 0 : waiting->second, tray::DETECTIONS_WAITING_AT_MOST);
    EXPECT_EQ(seen.shownAtExit, 1u) << "one detection dialog at a time";
    EXPECT_EQ(occurrences(log, "Exception in channel read"), 0u);
    // The stand-in registers the tray only at its start; a registration of its own during the run
    // would restart the quarantine list behind the ledger's back.
    EXPECT_EQ(deliveredByTheAgent(CLIENT_REGISTRATION_TYPE), 1u);
    // Each restart of the quarantine list is one request for it; one more would have emptied the
    // list at a time the ledger does not know.
    const std::size_t quarantineRequests = requestsFor(QUARANTINE_LIST_KIND);
    EXPECT_EQ(quarantineRequests - requestsWithTheWatcherBack, quarantineRestarts - restartsWithTheWatcherBack)
        << "the tray asked for its quarantine list on its own with the watcher running";

    std::cout << "\nsoak of KWZTPNUI: " << total << " messages in " << seconds << " s ("
              << static_cast<std::uint64_t>(static_cast<double>(total) / seconds) << " per second), "
              << writer.connectRetries() << " connections tried again; the tray asked for its quarantine list "
              << quarantineRequests - 1 - quarantineRestarts << " times on its own; the person closed "
              << dialogsClosed << " dialogs\n";
    printCounts("messages by class (or what went instead):", byClass);
    printCounts("faults:", byFault);
    printCounts("outcomes:", byOutcome);
    std::cout << "lists (items the ledger requires / the tray's dump):\n";
    for (const auto& [list, count] : required) std::cout << "  " << list << " required " << count << "\n";
    for (const auto& [list, count] : dump.counts) std::cout << "  " << list << " held " << count << "\n";
    std::cout << "detections: " << byClass["MalwareDetectedMsgStruct"] << " sent, " << required.at("detections")
              << " distinct acknowledged; " << soak::totalOf(seen.answered) + seen.shownAtExit << " shown ("
              << soak::totalOf(seen.answered) << " answered, " << seen.shownAtExit << " still shown at the end), "
              << (waiting == dump.counts.end() ? 0 : waiting->second) << " waiting at the end, "
              << soak::totalOf(dump.mergedDetections) << " merged, " << soak::totalOf(dump.refusedDetections)
              << " refused at the bound (" << dump.refusedDetections.size() << " nodes)\n";
    std::cout << "tray log: " << occurrences(log, "UI Channel read error") << " channel read errors, "
              << occurrences(log, "Received unknown") << " unknown messages, "
              << occurrences(log, "Exception in channel read") << " exceptions in the reader; "
              << occurrences(logFiles("UIEvent_"), std::string("\r\0\n\0", 4)) << " activity rows in the event logs\n";
    std::cout << "threads after the run: " << soak::describeThreads(afterThreads) << "\n";
    if (!baselineThreads.empty())
        std::cout << "threads after " << MEMORY_BASELINE_AT << ": " << soak::describeThreads(baselineThreads) << "\n";
    std::cout << "resident memory after the run: " << afterKb << " kB";
    if (baselineKb != 0)
        std::cout << ", after " << MEMORY_BASELINE_AT << " messages: " << baselineKb << " kB ("
                  << 100.0 * (static_cast<double>(afterKb) / static_cast<double>(baselineKb) - 1.0)
                  << "%)";
    std::cout << std::endl;
    if (checkMemory) {
        ASSERT_NE(baselineKb, 0u);
        EXPECT_LE(static_cast<double>(afterKb), static_cast<double>(baselineKb) * (1.0 + MEMORY_TOLERANCE));
    }
}

}  // namespace
