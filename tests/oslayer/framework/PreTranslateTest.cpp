// The chain a message goes through before it is dispatched: its window, that window's parents, then
// the application; any of them may swallow it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "FrameworkFixture.h"
#include "os/System.h"
#include "os/WinApp.h"
#include "os/Wnd.h"

namespace {

using frameworktest::EventLog;

// Only this message is logged by the pre-translate overrides; they return FALSE for every other
// message the loop handles.
constexpr os::UINT WM_PROBE = os::WM_USER + 7;

// Names the link that swallows the probe; Nobody lets it through to dispatch.
enum class Link { Nobody, Window, Parent, Application };

class ChainApplication : public os::CWinApp {
public:
    // swallower is a const reference to the fixture's member, so each case can change who swallows
    // without rebuilding the application.
    ChainApplication(EventLog& log, const Link& swallower) : log_(log), swallower_(swallower) {}

    os::BOOL PreTranslateMessage(os::MSG* message) override {
        if (message->message != WM_PROBE) return os::FALSE;
        log_.push_back("application pre-translates");
        // TRUE swallows the message: with Link::Application the log stops here, and "window
        // handles" never appears.
        return swallower_ == Link::Application;
    }

private:
    EventLog& log_;
    const Link& swallower_;
};

class ChainWindow : public os::CWnd {
public:
    ChainWindow(std::string name, Link link, EventLog& log, const Link& swallower)
        : name_(std::move(name)), link_(link), log_(log), swallower_(swallower) {}

    os::BOOL PreTranslateMessage(os::MSG* message) override {
        if (message->message != WM_PROBE) return os::FALSE;
        log_.push_back(name_ + " pre-translates");
        // TRUE only when this window is the swallower, which ends the chain; with Link::Window the
        // log holds only "window pre-translates".
        return swallower_ == link_;
    }

protected:
    const os::MessageMap* GetMessageMap() const override {
        static const os::MessageMapEntry entries[] = {os::onMessage<&ChainWindow::OnProbe>(WM_PROBE)};
        static const os::MessageMap map(CWnd::GetMessageMap(), entries);
        return &map;
    }

private:
    os::LRESULT OnProbe(os::WPARAM, os::LPARAM) {
        log_.push_back(name_ + " handles");
        return 0;
    }

    std::string name_;
    Link link_;
    EventLog& log_;
    const Link& swallower_;
};

class PreTranslateTest : public frameworktest::FrameworkFixture {
protected:
    void SetUp() override {
        FrameworkFixture::SetUp();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", os::WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
        // Created with parent's handle as its parent, which gives the chain its second link.
        ASSERT_TRUE(window.CreateEx(0, nullptr, L"window", os::WS_POPUP, 0, 0, 50, 50, parent.GetSafeHwnd(), nullptr));
        application.m_pMainWnd = &parent;
    }

    // Runs the application's loop over what is queued now.
    void runQueued() {
        // The quit is queued behind what is already there, so Run handles those messages first and
        // then returns instead of waiting for more.
        os::PostQuitMessage(0);
        application.Run();
    }

    EventLog log;
    Link swallower = Link::Nobody;
    // These members bind log and swallower by reference, so they are declared after them; members
    // are constructed in declaration order.
    ChainApplication application{log, swallower};
    ChainWindow parent{"parent", Link::Parent, log, swallower};
    ChainWindow window{"window", Link::Window, log, swallower};
};

struct ChainCase {
    Link swallower;
    EventLog reached;
};

TEST_F(PreTranslateTest, TheWindowItsParentsAndTheApplicationSeeAMessageInThatOrderBeforeItIsDispatched) {
    const ChainCase cases[] = {
        {Link::Nobody,
         {"window pre-translates", "parent pre-translates", "application pre-translates", "window handles"}},
        {Link::Window, {"window pre-translates"}},
        {Link::Parent, {"window pre-translates", "parent pre-translates"}},
        {Link::Application, {"window pre-translates", "parent pre-translates", "application pre-translates"}},
    };
    for (const ChainCase& chainCase : cases) {
        log.clear();
        swallower = chainCase.swallower;
        // Posted rather than sent, so that the message goes through the application's loop and its
        // pre-translate chain.
        ASSERT_TRUE(window.PostMessage(WM_PROBE));
        runQueued();
        EXPECT_EQ(log, chainCase.reached) << static_cast<int>(chainCase.swallower);
    }
}

TEST_F(PreTranslateTest, AMessageForTheThreadItselfIsOfferedToTheApplicationOnly) {
    // A thread message has no window, so no window in the chain sees it, and nothing dispatches it
    // to a handler.
    ASSERT_TRUE(os::PostThreadMessageW(os::GetCurrentThreadId(), WM_PROBE, 0, 0));
    runQueued();
    EXPECT_EQ(log, EventLog{"application pre-translates"});
}

}  // namespace
