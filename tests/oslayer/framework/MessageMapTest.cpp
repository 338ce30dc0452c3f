/*
 * Tests how a window's message map dispatches. Each class publishes a static table of entries
 * chained to its base class's table. A message sent to the window is looked up in the most derived
 * table first, then further up the chain, and ends in the default handling when nothing matches.
 * DerivedWindow's WindowProc override runs before any table is searched. Every handler appends to
 * one shared EventLog and returns its own result value, so each case checks both what SendMessage
 * returns and which handlers ran. CountedFrame then shows when a frame object is deleted relative
 * to its window's end or a failed Create.
 */
#include "os/MessageMap.h"

#include <gtest/gtest.h>

#include <string>

#include "FrameworkFixture.h"
#include "os/Errors.h"
#include "os/FrameWnd.h"
#include "os/WindowsTesting.h"
#include "os/Wnd.h"

namespace {

using frameworktest::EventLog;
using os::LPARAM;
using os::LRESULT;
using os::UINT;
using os::WPARAM;

constexpr UINT WM_BOTH = os::WM_USER + 1;       // in the base's map and the derived one's
constexpr UINT WM_BASE_ONLY = os::WM_USER + 2;  // in the base's map only
constexpr UINT WM_INTERCEPTED = os::WM_USER + 3;  // taken by the derived window procedure
// Mapped in neither table, so it reaches the default handling, which the first test expects to
// return 0 with an empty log.
constexpr UINT WM_NOBODY = os::WM_USER + 4;
// Command identifiers arrive as the wParam of WM_COMMAND; the first test also sends 102, which
// neither table maps.
constexpr UINT COMMAND_OF_BASE = 100;
constexpr UINT COMMAND_OF_DERIVED = 101;

class BaseWindow : public os::CWnd {
public:
    explicit BaseWindow(EventLog& log) : log_(log) {}

protected:
    // The entries and the map are function-local statics, built on the first call and shared by
    // every BaseWindow from then on.
    const os::MessageMap* GetMessageMap() const override {
        static const os::MessageMapEntry entries[] = {
            os::onMessage<&BaseWindow::OnBoth>(WM_BOTH),
            os::onMessage<&BaseWindow::OnBaseOnly>(WM_BASE_ONLY),
            os::onCommand<&BaseWindow::OnBaseCommand>(COMMAND_OF_BASE),
            os::onClose<&BaseWindow::OnClose>(),
        };
        // Passing CWnd's map as the first argument links the chain, so a message that misses these
        // entries is looked up in CWnd's table next.
        static const os::MessageMap map(CWnd::GetMessageMap(), entries);
        return &map;
    }
    // Logged so the tests can see whether and when the framework calls back into the object while
    // its window is destroyed.
    void PostNcDestroy() override { log_.push_back("post-nc-destroy"); }

    // Protected so that DerivedWindow's handlers write to the same log as the base's handlers.
    EventLog& log_;

private:
    // DerivedWindow maps WM_BOTH to its own OnBoth, so the first test never sees this handler's
    // result of 1.
    LRESULT OnBoth(WPARAM, LPARAM) {
        log_.push_back("base both");
        return 1;
    }
    LRESULT OnBaseOnly(WPARAM, LPARAM) {
        log_.push_back("base only");
        return 2;
    }
    void OnBaseCommand() { log_.push_back("base command"); }
    // Logs, then goes on to CWnd::OnClose; the close test shows that this path destroys the window
    // and ends with PostNcDestroy.
    void OnClose() {
        log_.push_back("base close");
        CWnd::OnClose();
    }
};

class DerivedWindow : public BaseWindow {
public:
    explicit DerivedWindow(EventLog& log) : BaseWindow(log) {}

    // A registered message's number is known only once it is registered.
    static UINT registeredMessage;

    // Runs before any map lookup. WM_INTERCEPTED returns 7 here, so the OnIntercepted entry in
    // this class's map (result 4) is never reached; every other message goes on to the base
    // procedure, which searches the maps.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_INTERCEPTED) {
            log_.push_back("derived procedure");
            return 7;
        }
        return BaseWindow::WindowProc(message, wParam, lParam);
    }

protected:
    const os::MessageMap* GetMessageMap() const override {
        static const os::MessageMapEntry entries[] = {
            os::onMessage<&DerivedWindow::OnBoth>(WM_BOTH),
            os::onMessage<&DerivedWindow::OnIntercepted>(WM_INTERCEPTED),
            os::onCommand<&DerivedWindow::OnDerivedCommand>(COMMAND_OF_DERIVED),
            os::onRegisteredMessage<&DerivedWindow::OnRegistered>(&registeredMessage),
        };
        // Chained to BaseWindow's map rather than CWnd's, so a miss here searches BaseWindow's
        // entries next; for example, WM_BASE_ONLY finds OnBaseOnly there and returns 2.
        static const os::MessageMap map(BaseWindow::GetMessageMap(), entries);
        return &map;
    }

private:
    LRESULT OnBoth(WPARAM, LPARAM) {
        log_.push_back("derived both");
        return 3;
    }
    LRESULT OnIntercepted(WPARAM, LPARAM) {
        log_.push_back("derived map");
        return 4;
    }
    void OnDerivedCommand() { log_.push_back("derived command"); }
    // wParam is logged so the registered-message test can tell which of its sends reached this
    // handler.
    LRESULT OnRegistered(WPARAM wParam, LPARAM) {
        log_.push_back("registered " + std::to_string(wParam));
        return 5;
    }
};
// Starts at 0, which the tests treat as not registered; the registered-message test sets it before
// sending.
UINT DerivedWindow::registeredMessage = 0;

class MessageMapTest : public frameworktest::FrameworkFixture {
protected:
    // Creates the popup before each test and prints the OS error if creation fails. Every send
    // then goes through DerivedWindow's WindowProc.
    void SetUp() override {
        FrameworkFixture::SetUp();
        ASSERT_TRUE(window.CreateEx(0, nullptr, L"maps", os::WS_POPUP, 0, 0, 100, 100, nullptr, nullptr))
            << os::GetLastError();
    }

    // Declared before window because members are constructed in declaration order, and window's
    // constructor binds a reference to log.
    EventLog log;
    DerivedWindow window{log};
};

// One send to check: its message and wParam, the result SendMessage must return, and the log it
// must leave.
struct MapCase {
    UINT message;
    WPARAM wParam;
    LRESULT result;
    EventLog reached;
};

TEST_F(MessageMapTest, TheClassTableIsSearchedBeforeItsBaseAndUnmappedMessagesGetTheDefault) {
    const MapCase cases[] = {
        {WM_BOTH, 0, 3, {"derived both"}},
        {WM_BASE_ONLY, 0, 2, {"base only"}},
        {os::WM_COMMAND, COMMAND_OF_BASE, 0, {"base command"}},
        {os::WM_COMMAND, COMMAND_OF_DERIVED, 0, {"derived command"}},
        {os::WM_COMMAND, 102, 0, {}},
        {WM_NOBODY, 0, 0, {}},
        {WM_INTERCEPTED, 0, 7, {"derived procedure"}},
    };
    // The log is cleared for each case, so each comparison sees only what that case's send
    // reached; for example, WM_COMMAND with wParam 102 matches neither command entry and leaves an
    // empty log with result 0.
    for (const MapCase& mapCase : cases) {
        log.clear();
        EXPECT_EQ(window.SendMessage(mapCase.message, mapCase.wParam), mapCase.result) << mapCase.message;
        EXPECT_EQ(log, mapCase.reached) << mapCase.message;
    }
}

TEST_F(MessageMapTest, ARegisteredMessageIsMatchedByTheNumberItHasWhenItArrives) {
    // While registeredMessage is 0, the registered entry matches nothing, so this number gets the
    // default result 0.
    constexpr UINT number = 0xC123;
    DerivedWindow::registeredMessage = 0;
    EXPECT_EQ(window.SendMessage(number, 1), 0);
    EXPECT_EQ(window.SendMessage(os::WM_NULL, 2), 0);  // an unregistered number matches nothing
    EXPECT_TRUE(log.empty());

    // The entry holds the variable's address and reads it when a message arrives, so setting it
    // after the map was built makes the same number match. OnRegistered then returns 5 and logs
    // wParam 3.
    DerivedWindow::registeredMessage = number;
    EXPECT_EQ(window.SendMessage(number, 3), 5);
    EXPECT_EQ(log, EventLog{"registered 3"});
}

TEST_F(MessageMapTest, CloseHandledByTheBaseGoesOnToTheDefaultWhichDestroysTheWindow) {
    // Taken before closing, because GetSafeHwnd gives nullptr once the window is gone.
    const os::HWND handle = window.GetSafeHwnd();
    EXPECT_EQ(os::CWnd::FromHandle(handle), &window);

    // WM_CLOSE has no derived entry, so it reaches BaseWindow's OnClose, which goes on to the
    // default handling that destroys the window.
    window.SendMessage(os::WM_CLOSE);

    // Both entries come from this one send: the close handler runs first, then the destruction
    // reaches PostNcDestroy.
    EXPECT_EQ(log, (EventLog{"base close", "post-nc-destroy"}));
    EXPECT_FALSE(os::IsWindow(handle));
    EXPECT_EQ(window.GetSafeHwnd(), nullptr);
    // Once the window is gone, the old handle no longer maps to the object.
    EXPECT_EQ(os::CWnd::FromHandle(handle), nullptr);
}

TEST_F(MessageMapTest, DeletingTheObjectDestroysItsWindowWithoutCallingBackIntoIt) {
    auto* doomed = new DerivedWindow(log);
    ASSERT_TRUE(doomed->CreateEx(0, nullptr, L"doomed", os::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    const os::HWND handle = doomed->GetSafeHwnd();

    // The object is already being destroyed, so neither OnClose nor PostNcDestroy runs and the log
    // stays empty.
    delete doomed;

    EXPECT_FALSE(os::IsWindow(handle));
    EXPECT_EQ(os::CWnd::FromHandle(handle), nullptr);
    EXPECT_TRUE(log.empty());
}

// A frame that counts its own deletion and may refuse its window.
class CountedFrame : public os::CFrameWnd {
public:
    // deletions is held by reference so the count outlives the frame, which deletes itself.
    CountedFrame(int& deletions, bool refuse) : deletions_(deletions), refuse_(refuse) {}
    ~CountedFrame() override { ++deletions_; }

protected:
    const os::MessageMap* GetMessageMap() const override {
        // Only WM_CREATE is mapped; every other message falls through to CFrameWnd's map.
        static const os::MessageMapEntry entries[] = {os::onCreate<&CountedFrame::OnCreate>()};
        static const os::MessageMap map(CFrameWnd::GetMessageMap(), entries);
        return &map;
    }

private:
    // Returning -1 refuses the window, which makes Create fail; otherwise the frame's own creation
    // runs.
    int OnCreate(os::CREATESTRUCTW* create) {
        if (refuse_) return -1;
        return CFrameWnd::OnCreate(create);
    }

    int& deletions_;
    bool refuse_;
};

// One way for creation to fail, either by refusing WM_CREATE or by injected OS failures, together
// with the error Create must leave behind.
struct FailedCreation {
    const char* why;
    bool refuse;
    int injectedFailures;
    os::DWORD error;
};

TEST_F(MessageMapTest, AFrameWhoseWindowIsNotMadeHasDeletedItselfOnceWhenCreateFails) {
    const FailedCreation cases[] = {
        {"WM_CREATE refused", true, 0, os::ERROR_INVALID_WINDOW_HANDLE},
        {"window table full", false, 1, os::ERROR_NOT_ENOUGH_MEMORY},
    };
    // Each case expects exactly one deletion, made by the failed Create itself; the test never
    // deletes the frame.
    for (const FailedCreation& failure : cases) {
        int deletions = 0;
        // 0 for the refusal case, so only the second case makes the OS fail a window creation.
        os::failNextWindowCreations(failure.injectedFailures);
        auto* frame = new CountedFrame(deletions, failure.refuse);
        EXPECT_FALSE(frame->Create(nullptr, L"refused")) << failure.why;
        EXPECT_EQ(os::GetLastError(), failure.error) << failure.why;
        EXPECT_EQ(deletions, 1) << failure.why;
    }
}

TEST_F(MessageMapTest, AFrameLivesAsLongAsItsWindow) {
    int deletions = 0;
    auto* frame = new CountedFrame(deletions, false);
    ASSERT_TRUE(frame->Create(nullptr, L"frame"));
    const os::HWND handle = frame->GetSafeHwnd();
    EXPECT_EQ(os::CWnd::FromHandle(handle), frame);
    EXPECT_EQ(deletions, 0);

    // The window is destroyed through the OS call alone, not through the object, yet the frame is
    // still deleted exactly once.
    EXPECT_TRUE(os::DestroyWindow(handle));
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(os::CWnd::FromHandle(handle), nullptr);
}

}  // namespace
