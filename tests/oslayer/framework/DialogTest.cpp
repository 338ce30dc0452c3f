/*
 * Tests the framework's dialogs: a modal loop opened from inside a frame's timer, the ways a modal
 * dialog ends, modeless creation from a template, a missing template, and a dialog that deletes
 * itself on close. LoggingDialog and HostFrame append each message they handle to one shared
 * EventLog, and each test compares the whole sequence. Time moves only through the manual clock
 * the fixture installs, which the frame advances when its WM_MOVE_CLOCK arrives, so timers come
 * due in a fixed order. Each Run returns once the main frame destroys itself.
 */
#include "os/Dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "FrameworkFixture.h"
#include "os/Errors.h"
#include "os/FrameWnd.h"
#include "os/WinApp.h"

namespace {

using frameworktest::DIALOG_TEMPLATE;
using frameworktest::EventLog;
using frameworktest::MISSING_TEMPLATE;
using os::LPARAM;
using os::LRESULT;
using os::UINT;
using os::WPARAM;

constexpr UINT WM_MOVE_CLOCK = os::WM_USER + 1;  // wParam: milliseconds
constexpr UINT WM_NOTE = os::WM_USER + 2;
constexpr UINT WM_FINISH = os::WM_USER + 3;
constexpr os::UINT_PTR OPEN_TIMER = 1;
constexpr os::UINT_PTR TICK_TIMER = 2;
constexpr os::UINT_PTR FINISH_TIMER = 3;
constexpr os::UINT_PTR DIALOG_TIMER = 4;

// A dialog that says what reaches it; on initialisation it posts itself what the test asks for.
class LoggingDialog : public os::CDialog {
public:
    LoggingDialog(EventLog& log, os::CWnd* parent = nullptr) : CDialog(DIALOG_TEMPLATE, parent), log_(log) {}

    // The message the dialog posts to itself at the end of initialisation, with its wParam below;
    // zero means nothing is posted.
    UINT postOnInit = 0;
    WPARAM postOnInitWParam = 0;

    os::BOOL OnInitDialog() override {
        // The base runs first; the logs show "exchange fill" before "init dialog", so the fill
        // exchange happens inside it.
        CDialog::OnInitDialog();
        log_.push_back("init dialog");
        if (postOnInit != 0) PostMessage(postOnInit, postOnInitWParam);
        return os::TRUE;
    }

protected:
    void DoDataExchange(os::CDataExchange* exchange) override {
        log_.push_back(exchange->m_bSaveAndValidate ? "exchange save" : "exchange fill");
    }
    void OnOK() override {
        log_.push_back("ok");
        // The base OnOK is where the "exchange save" that follows "ok" in the Enter case comes
        // from.
        CDialog::OnOK();
    }
    void OnCancel() override {
        log_.push_back("cancel");
        CDialog::OnCancel();
    }
    const os::MessageMap* GetMessageMap() const override {
        // Static, so the map is built once and the returned pointer stays valid; chaining to
        // CDialog's map lets messages not listed here reach the base handlers.
        static const os::MessageMapEntry entries[] = {os::onMessage<&LoggingDialog::OnNote>(WM_NOTE)};
        static const os::MessageMap map(CDialog::GetMessageMap(), entries);
        return &map;
    }

    EventLog& log_;

private:
    LRESULT OnNote(WPARAM, LPARAM) {
        log_.push_back("dialog note");
        return 0;
    }
};

// The program's main window: its timers and posted messages go on while a dialog is modal.
class HostFrame : public os::CFrameWnd {
public:
    HostFrame(EventLog& log, LoggingDialog& modal) : log_(log), modal_(modal) {}

protected:
    const os::MessageMap* GetMessageMap() const override {
        static const os::MessageMapEntry entries[] = {
            os::onTimer<&HostFrame::OnTimer>(),
            os::onMessage<&HostFrame::OnMoveClock>(WM_MOVE_CLOCK),
            os::onMessage<&HostFrame::OnFinish>(WM_FINISH),
        };
        static const os::MessageMap map(CFrameWnd::GetMessageMap(), entries);
        return &map;
    }

private:
    void OnTimer(os::UINT_PTR timer) {
        if (timer == OPEN_TIMER) {
            log_.push_back("open timer");
            // Killed before the nested modal loop starts, so the loop's timer dispatch cannot
            // enter this branch again.
            KillTimer(OPEN_TIMER);
            SetTimer(TICK_TIMER, 1000);
            // Only this posted advance brings the first tick due, so the modal loop must dispatch
            // the frame's posted messages for the test to go on.
            PostMessage(WM_MOVE_CLOCK, 1000);
            // DoModal runs a nested loop inside this timer handler; the frame is destroyed after
            // it returns, which ends application.Run.
            const os::INT_PTR result = modal_.DoModal();
            log_.push_back("modal returned " + std::to_string(result) +
                           (os::IsWindowEnabled(GetSafeHwnd()) ? ", owner enabled" : ", owner disabled"));
            DestroyWindow();
        } else if (timer == TICK_TIMER) {
            log_.push_back("tick " + std::to_string(++ticks_));
            // Ticks 1 and 2 each post another second; the third ends the dialog with 42, which
            // DoModal then returns.
            if (ticks_ < 3) {
                PostMessage(WM_MOVE_CLOCK, 1000);
            } else {
                modal_.EndDialog(42);
            }
        } else if (timer == FINISH_TIMER) {
            log_.push_back("frame timer");
            DestroyWindow();
        }
    }
    LRESULT OnMoveClock(WPARAM milliseconds, LPARAM) {
        log_.push_back("clock +" + std::to_string(milliseconds));
        // Timers come due only when the manual clock moves; without a posted advance no timer ever
        // fires.
        os::advanceManualClock(static_cast<os::DWORD>(milliseconds));
        return 0;
    }
    LRESULT OnFinish(WPARAM, LPARAM) {
        log_.push_back("finish");
        // The timer is set and the clock moved by its full period at once, so it is due on the
        // next pass of the loop.
        SetTimer(FINISH_TIMER, 1000);
        os::advanceManualClock(1000);
        return 0;
    }

    EventLog& log_;
    LoggingDialog& modal_;
    int ticks_ = 0;
};

class DialogTest : public frameworktest::FrameworkFixture {
protected:
    EventLog log;
    os::CWinApp application;
};

TEST_F(DialogTest, AModalLoopOpenedInATimerKeepsTheThreadsTimersAndPostedMessagesGoingUntilEndDialog) {
    LoggingDialog dialog(log);
    dialog.postOnInit = WM_NOTE;
    auto* frame = new HostFrame(log, dialog);
    ASSERT_TRUE(frame->Create(nullptr, L"host"));
    application.m_pMainWnd = frame;
    ASSERT_EQ(frame->SetTimer(OPEN_TIMER, 2000), OPEN_TIMER);
    // The 2000 ms advance lets OPEN_TIMER fire, which is why "clock +2000" comes first in the log.
    ASSERT_TRUE(frame->PostMessage(WM_MOVE_CLOCK, 2000));

    EXPECT_EQ(application.Run(), 0);

    // "clock +1000" comes before "dialog note" because the frame posted its advance before DoModal
    // ran the dialog's initialisation, which posted the note; the owner is enabled again once the
    // modal loop has ended.
    EXPECT_EQ(log, (EventLog{"clock +2000", "open timer", "exchange fill", "init dialog", "clock +1000",
                             "dialog note", "tick 1", "clock +1000", "tick 2", "clock +1000", "tick 3",
                             "modal returned 42, owner enabled"}));
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

struct EndingCase {
    const char* what;
    UINT message;
    WPARAM wParam;
    os::INT_PTR result;
    EventLog reached;
};

TEST_F(DialogTest, CloseEscapeAndEnterEndAModalDialogThroughItsCancelAndOkCommands) {
    const EndingCase cases[] = {
        {"WM_CLOSE", os::WM_CLOSE, 0, os::IDCANCEL, {"exchange fill", "init dialog", "cancel"}},
        {"Esc", os::WM_KEYDOWN, os::VK_ESCAPE, os::IDCANCEL, {"exchange fill", "init dialog", "cancel"}},
        {"Enter", os::WM_KEYDOWN, os::VK_RETURN, os::IDOK, {"exchange fill", "init dialog", "ok", "exchange save"}},
    };
    for (const EndingCase& ending : cases) {
        log.clear();
        LoggingDialog dialog(log);
        dialog.postOnInit = ending.message;
        dialog.postOnInitWParam = ending.wParam;
        // The message posted during initialisation ends the loop, so DoModal returns without any
        // outside input.
        EXPECT_EQ(dialog.DoModal(), ending.result) << ending.what;
        EXPECT_EQ(log, ending.reached) << ending.what;
        EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << ending.what;
    }
}

TEST_F(DialogTest, AModelessDialogTakesCaptionAndClientSizeFromItsTemplateAndShowsWhenAsked) {
    LoggingDialog dialog(log);
    ASSERT_TRUE(dialog.Create(DIALOG_TEMPLATE)) << os::GetLastError();
    EXPECT_EQ(log, (EventLog{"exchange fill", "init dialog"}));

    wchar_t caption[32] = {};
    os::GetWindowTextW(dialog.GetSafeHwnd(), caption, 32);
    EXPECT_EQ(std::wstring(caption), L"Alert");
    // 200 horizontal dialog units become 300 pixels and 120 vertical ones 195, that is 1.5 and
    // 1.625 pixels per unit for this font.
    os::RECT client{};
    ASSERT_TRUE(dialog.GetClientRect(&client));
    EXPECT_EQ(client.right - client.left, 300);   // 200 dialog units of an 8-point font
    EXPECT_EQ(client.bottom - client.top, 195);   // 120 dialog units
    // The template's style has no WS_VISIBLE, so the dialog stays hidden until it is shown.
    EXPECT_FALSE(dialog.IsWindowVisible());
    dialog.ShowWindow(os::SW_SHOW);
    EXPECT_TRUE(dialog.IsWindowVisible());
}

TEST_F(DialogTest, ADialogWhoseTemplateIsMissingGetsNoWindow) {
    LoggingDialog modal(log);
    os::CDialog missing(MISSING_TEMPLATE);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(os::GetLastError(), os::ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(missing.GetSafeHwnd(), nullptr);

    EXPECT_FALSE(modal.Create(MISSING_TEMPLATE));
    EXPECT_EQ(os::GetLastError(), os::ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(modal.GetSafeHwnd(), nullptr);
    // No window was made, so neither DoDataExchange nor OnInitDialog ran and nothing was logged.
    EXPECT_TRUE(log.empty());
}

// An alert as the tray's are: it deletes itself once its close has had the default processing.
class SelfDeletingDialog : public LoggingDialog {
public:
    using LoggingDialog::LoggingDialog;
    ~SelfDeletingDialog() override { log_.push_back("deleted"); }

protected:
    const os::MessageMap* GetMessageMap() const override {
        static const os::MessageMapEntry entries[] = {
            os::onClose<&SelfDeletingDialog::OnClose>(),
            os::onTimer<&SelfDeletingDialog::OnTimer>(),
        };
        static const os::MessageMap map(LoggingDialog::GetMessageMap(), entries);
        return &map;
    }

private:
    void OnClose() {
        log_.push_back("close");
        // Default close processing runs first, and the object is deleted only after it returns, so
        // the base code never uses a freed object.
        LoggingDialog::OnClose();
        delete this;
    }
    void OnTimer(os::UINT_PTR) { log_.push_back("dialog timer"); }
};

TEST_F(DialogTest, ADialogThatDeletedItselfOnCloseGetsNothingMore) {
    // HostFrame needs a dialog reference even though this test never opens it as a modal.
    LoggingDialog unused(log);
    auto* frame = new HostFrame(log, unused);
    ASSERT_TRUE(frame->Create(nullptr, L"host"));
    application.m_pMainWnd = frame;
    auto* dialog = new SelfDeletingDialog(log, frame);
    ASSERT_TRUE(dialog->Create(DIALOG_TEMPLATE, frame));
    dialog->ShowWindow(os::SW_SHOW);
    const os::HWND window = dialog->GetSafeHwnd();
    ASSERT_EQ(dialog->SetTimer(DIALOG_TIMER, 500), DIALOG_TIMER);
    // The 500 ms advance makes DIALOG_TIMER due before the loop starts, yet "dialog timer" must
    // not appear, because the close deletes the dialog first.
    os::advanceManualClock(500);
    log.clear();

    // Its close comes first; its note, its timer and the Cancel command its close posts are then
    // on their way to it, and the frame's timer comes due after the dialog's.
    ASSERT_TRUE(dialog->PostMessage(os::WM_CLOSE));
    ASSERT_TRUE(dialog->PostMessage(WM_NOTE));
    ASSERT_TRUE(frame->PostMessage(WM_FINISH));
    EXPECT_EQ(application.Run(), 0);

    // Only the close and the deletion reach the dialog; its note, its timer and the Cancel are not
    // delivered, and then the frame's finish and timer destroy the frame, ending Run.
    EXPECT_EQ(log, (EventLog{"close", "deleted", "finish", "frame timer"}));
    EXPECT_FALSE(os::IsWindow(window));
    // Posting to the destroyed dialog's handle fails and reports an invalid window handle.
    EXPECT_FALSE(os::PostMessageW(window, WM_NOTE, 0, 0));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
