// An HTML dialog of a real process on a real session desktop: the desktop gets the page once and
// then patches of what changed, and the person's input at the desktop reaches the dialog's handler
// with the typed values already in its page.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "SampleDialog.h"
#include "machine-core/DesktopClient.h"
#include "machine-core/ServerProcess.h"
#include "os/Threads.h"
#include "protocol/HtmlDialogMessages.h"
#include "support/ChildProcess.h"
#include "support/PipedProcess.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using htmltest::EventLog;
using nlohmann::json;
using testsupport::TestMachine;

constexpr os::UINT WM_SET_COUNT = os::WM_USER + 20;
constexpr os::UINT WM_SHOW_PEER = os::WM_USER + 21;
constexpr os::UINT WM_SET_SHOWN = os::WM_USER + 22;

std::mutex printing;

void print(const std::string& line) {
    std::lock_guard<std::mutex> guard(printing);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The sample dialog in a process of its own: it prints each line its handlers write ("log ...")
// as soon as the message that ran them is handled, shows itself once its page is loaded, and sets
// the "count" element's text, hides itself or shows itself again when told.
class PeerDialog : public htmltest::SampleDialog {
public:
    explicit PeerDialog(EventLog& events) : SampleDialog(events), events_(events) {}

    os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override {
        const os::LRESULT result = SampleDialog::WindowProc(message, wParam, lParam);
        for (; printed_ < events_.size(); ++printed_) print("log " + events_[printed_]);
        return result;
    }

protected:
    const os::MessageMap* GetMessageMap() const override {
        static const os::MessageMapEntry entries[] = {
            os::onMessage<&PeerDialog::OnSetCount>(WM_SET_COUNT),
            os::onMessage<&PeerDialog::OnShowPeer>(WM_SHOW_PEER),
            os::onMessage<&PeerDialog::OnSetShown>(WM_SET_SHOWN),
        };
        static const os::MessageMap map(SampleDialog::GetMessageMap(), entries);
        return &map;
    }

private:
    os::LRESULT OnSetCount(os::WPARAM count, os::LPARAM) {
        GetElement(L"count").setInnerText(std::to_wstring(count));
        return 0;
    }
    os::LRESULT OnSetShown(os::WPARAM shown, os::LPARAM) {
        ShowWindow(shown != 0 ? os::SW_SHOW : os::SW_HIDE);
        return 0;
    }
    os::LRESULT OnShowPeer(os::WPARAM, os::LPARAM) {
        ShowWindow(os::SW_SHOW);
        std::string ready = "ready " + os::protocol::windowText(reinterpret_cast<std::uintptr_t>(GetSafeHwnd()));
        for (const wchar_t* id : {L"count", L"name", L"trust_link", L"agree"})
            ready += " " + std::to_string(GetElement(id).nodeId());
        print(ready);
        return 0;
    }

    EventLog& events_;
    std::size_t printed_ = 0;
};

// The elements of the peer's page the tests name, by the numbers the host gave them.
struct PeerPage {
    std::string window;
    unsigned count = 0;
    unsigned name = 0;
    unsigned trustLink = 0;
    unsigned agree = 0;
};

class DialogPeer {
public:
    DialogPeer() : process_(command()) {
        std::optional<std::string> ready = lineStartingWith("ready ");
        if (!ready) throw std::runtime_error("the dialog peer did not show its dialog");
        std::istringstream words(ready->substr(6));
        words >> page_.window >> page_.count >> page_.name >> page_.trustLink >> page_.agree;
    }

    const PeerPage& page() const { return page_; }
    void send(const std::string& command) { ASSERT_TRUE(process_.write(command + "\n")); }
    std::optional<std::string> lineStartingWith(const std::string& prefix) {
        const auto deadline = testsupport::PipedProcess::Clock::now() + TestMachine::PROCESS_TIMEOUT;
        while (std::optional<std::string> line = process_.nextLine(deadline))
            if (line->compare(0, prefix.size(), prefix) == 0) return line;
        return std::nullopt;
    }

private:
    static std::vector<std::string> command() {
        std::vector<std::string> command = {"/usr/bin/env", "OSLAYER_SESSION=1"};
        const std::vector<std::string> child = testsupport::childCommand("HtmlDialogPeer", {});
        command.insert(command.end(), child.begin(), child.end());
        return command;
    }

    testsupport::PipedProcess process_;
    PeerPage page_;
};

json desktopState(const TestMachine& machine) {
    os::detail::DesktopClient desktop(machine.root(), 1);
    return json::parse(desktop.state());
}

json act(const TestMachine& machine, const json& action) {
    os::detail::DesktopClient desktop(machine.root(), 1);
    return json::parse(desktop.act(action.dump()));
}

// What the desktop knows of `window`'s dialog: {"seq","lastBytes"}, or null.
json shownDialog(const TestMachine& machine, const std::string& window) {
    const json state = desktopState(machine);
    for (const json& shown : state["windows"])
        if (shown["id"] == window) return shown["dialog"];
    return nullptr;
}

// Waits until the desktop shows `window`, or has it hidden.
void waitForShown(const TestMachine& machine, const std::string& window, bool shown) {
    json state;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        state = desktopState(machine);
        for (const json& known : state["windows"])
            if (known["id"] == window) return known["visible"] == shown;
        return false;
    }, [&] { return window + (shown ? " shown" : " hidden") + " awaited; the desktop has " + state["windows"].dump(); }));
}

// Waits until the desktop has the dialog's message number `seq`; what it knows of the dialog then.
json dialogAt(const TestMachine& machine, const std::string& window, std::int64_t seq) {
    json dialog;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        dialog = shownDialog(machine, window);
        return dialog.is_object() && dialog["seq"].get<std::int64_t>() >= seq;
    }, [&] { return "message " + std::to_string(seq) + " awaited; the desktop knows " + dialog.dump(); }));
    return dialog;
}

// The sample dialog's process on the session's desktop, its page there (message 1).
class HtmlDialogOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        htmltest::writeSampleLibraries(machine);
        peer.emplace();
        page = dialogAt(machine, window(), 1);
        ASSERT_TRUE(page.is_object() && page["seq"] == 1) << "the page is the desktop's first message: " << page;
    }

    const std::string& window() const { return peer->page().window; }
    // The size of the patch the peer's "count" command sends: the element's new text and nothing else.
    std::size_t countPatchBytes(std::int64_t seq, const std::string& count) const {
        return json({{"type", "dialog.patch"},
                     {"window", window()},
                     {"seq", seq},
                     {"patches", json::array({{{"node", peer->page().count}, {"op", "inner"}, {"html", count}}})}})
            .dump()
            .size();
    }

    TestMachine machine;
    std::optional<DialogPeer> peer;
    json page;
};

TEST_F(HtmlDialogOnDesktop, ChangingOneElementSendsTheDesktopOnePatchOfThatElementNotThePage) {
    const std::size_t pageBytes = page["lastBytes"];
    peer->send("count 42");
    const json patch = dialogAt(machine, window(), 2);
    EXPECT_EQ(patch["seq"], 2) << "one message for one change";
    EXPECT_EQ(patch["lastBytes"], countPatchBytes(2, "42")) << "the patch holds the element's new text and nothing else";
    EXPECT_LT(patch["lastBytes"].get<std::size_t>() * 8, pageBytes);
}

TEST_F(HtmlDialogOnDesktop, AValueTypedAtTheDesktopIsInThePageWhenTheHandlerRuns) {
    const json click = {{"action", "dialog.event"},
                        {"window", window()},
                        {"node", peer->page().trustLink},
                        {"event", "click"},
                        {"x", 5},
                        {"y", 6},
                        {"values", json::array({{{"node", peer->page().name}, {"value", "typed at the desktop"}},
                                                {{"node", peer->page().agree}, {"value", "on"}, {"checked", true}}})}};
    EXPECT_EQ(act(machine, click), json({{"ok", true}}));
    EXPECT_EQ(peer->lineStartingWith("log trust"), "log trust on trust_link matched trust_link, name typed at the desktop");
    // The handler's reading of the page is the host's own: the values changed nothing it must send.
    // A patch they made would go before the next change's, which is then the desktop's second message.
    peer->send("count 7");
    const json next = dialogAt(machine, window(), 2);
    EXPECT_EQ(next["seq"], 2);
    EXPECT_EQ(next["lastBytes"], countPatchBytes(2, "7")) << "the second message is the count's patch";
}

TEST_F(HtmlDialogOnDesktop, InputTheDesktopCannotHandToADialogIsRefused) {
    const std::string stranger = "0x0000000100000001";
    const struct {
        json action;
        std::string error;
    } cases[] = {
        {{{"action", "dialog.event"}, {"window", stranger}, {"node", 1}, {"event", "click"}}, "no window " + stranger},
        {{{"action", "dialog.event"}, {"window", window()}, {"node", "1"}, {"event", "click"}}, "node is not an element number"},
        {{{"action", "dialog.event"}, {"window", window()}, {"node", 1}, {"event", "submit"}}, "unknown event"},
        {{{"action", "dialog.event"}, {"window", window()}, {"node", 1}, {"event", "click"}, {"values", "x"}},
         "values is not a list of at most 4096 entries"},
        {{{"action", "dialog.ack"}, {"window", window()}, {"seq", 2}}, "\"seq\" must be the number of a message the dialog sent"},
        {{{"action", "dialog.ack"}, {"window", stranger}, {"seq", 1}}, "no window " + stranger},
    };
    for (const auto& test : cases) EXPECT_EQ(act(machine, test.action), json({{"error", test.error}})) << test.action;
    EXPECT_EQ(act(machine, {{"action", "dialog.ack"}, {"window", window()}, {"seq", 1}}), json({{"ok", true}}));
}

TEST_F(HtmlDialogOnDesktop, InputForADialogItsProcessHidIsRefusedAndNeverReachesIt) {
    const auto click = [this](const std::string& typed) {
        return json{{"action", "dialog.event"}, {"window", window()}, {"node", peer->page().trustLink}, {"event", "click"},
                    {"values", json::array({{{"node", peer->page().name}, {"value", typed}}})}};
    };
    peer->send("hide");
    waitForShown(machine, window(), false);
    EXPECT_EQ(act(machine, click("typed while hidden")), json({{"error", "no window " + window()}}));
    EXPECT_EQ(act(machine, {{"action", "dialog.ack"}, {"window", window()}, {"seq", 1}}), json({{"error", "no window " + window()}}));
    // Shown again, the dialog takes the person's click: the first its handler logs, so the hidden
    // one never reached it.
    peer->send("show");
    waitForShown(machine, window(), true);
    EXPECT_EQ(act(machine, click("typed once shown")), json({{"ok", true}}));
    EXPECT_EQ(peer->lineStartingWith("log trust"), "log trust on trust_link matched trust_link, name typed once shown");
}

TEST_F(HtmlDialogOnDesktop, AProcessThatSendsAPageForAnotherProcesssWindowIsCutOff) {
    os::detail::DesktopClient intruder(machine.root(), 1);
    os::protocol::DialogMessageNotice notice;
    notice.window = std::stoull(window(), nullptr, 16);
    notice.json = json({{"type", "dialog.document"}, {"window", window()}, {"seq", 9}, {"html", "<p>forged</p>"}}).dump();
    intruder.notify(notice);
    EXPECT_THROW(intruder.state(), os::detail::ServerUnavailable);
    EXPECT_EQ(shownDialog(machine, window())["seq"], 1);
}

TEST_F(HtmlDialogOnDesktop, ADesktopThatStartedAgainGetsThePageAgain) {
    const std::optional<pid_t> first = machine.desktopPid();
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(::kill(*first, SIGTERM), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return machine.desktopPid() != first; },
                                       [&] { return "the desktop " + std::to_string(*first) + " still serves"; }));

    // The new desktop learns the window and then its whole page, numbered on from the last one.
    const json again = dialogAt(machine, window(), 2);
    EXPECT_EQ(again["seq"], 2);
    EXPECT_GT(again["lastBytes"].get<std::size_t>(), 1000u) << "the whole page";
}

}  // namespace

KWZ_CHILD_MAIN(HtmlDialogPeer) {
    os::CWinApp application;
    os::HMODULE library = os::LoadLibraryW(htmltest::SAMPLE_LIBRARY);
    if (library == nullptr) return 3;
    os::AfxSetResourceHandle(library);
    EventLog events;
    PeerDialog dialog(events);
    if (!dialog.Create(htmltest::SAMPLE_TEMPLATE)) return 4;
    application.m_pMainWnd = &dialog;
    const os::HWND window = dialog.GetSafeHwnd();
    // Shown once its page is loaded, which the loop does first.
    os::PostMessageW(window, WM_SHOW_PEER, 0, 0);
    // Detached: it waits on the test's input, which may outlast the dialog.
    os::startThread("peer-input", [window] {
        std::string pending;
        char bytes[256];
        ssize_t got;
        while ((got = ::read(STDIN_FILENO, bytes, sizeof bytes)) > 0) {
            pending.append(bytes, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                std::istringstream words(pending.substr(0, end));
                std::string command;
                unsigned long value = 0;
                words >> command >> value;
                if (command == "count") os::PostMessageW(window, WM_SET_COUNT, value, 0);
                if (command == "hide" || command == "show") os::PostMessageW(window, WM_SET_SHOWN, command == "show", 0);
                if (command == "quit") os::PostMessageW(window, os::WM_CLOSE, 0, 0);
            }
        }
    }).detach();
    return application.Run();
}
