// The dialogs' message boxes on the session's desktop, answered there as the person would: the box
// over the dialog, a second box refused while one is open, and a close asked for meanwhile, which
// waits for the box and then is carried out or dropped as the caller chose.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "tray/dialogs/HarbinalTesting.h"
#include "os/Windows.h"

namespace {

using harbinaltest::HarbinalFixture;
using harbinaltest::TestDialog;
using tray::CHarbinalDlg;

class HarbinalMessageBoxTest : public HarbinalFixture {
protected:
    static std::string machineRoot() { return std::getenv("OSLAYER_ROOT"); }
    void closeAndRun(TestDialog* dialog) {
        dialog->RequestClose();
        runQueued();
    }
    traytest::SampleTexts texts;
};

TEST_F(HarbinalMessageBoxTest, TheBoxShowsOverTheDialogWithTheAppTitleAndGivesItsButton) {
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    traytest::DesktopBoxAnswerer answerer(machineRoot(), "yes");
    EXPECT_EQ(dialog->ShowMessageBox(L"Remove the threat?", os::MB_YESNO | os::MB_ICONEXCLAMATION | os::MB_DEFBUTTON2, true),
              os::IDYES);
    const nlohmann::json box = answerer.box();
    EXPECT_EQ(box["text"], "Remove the threat?");
    EXPECT_EQ(box["caption"], "KWZ TPN");
    EXPECT_EQ(box["buttons"], (nlohmann::json{"yes", "no"}));
    EXPECT_EQ(box["defaultButton"], 1);
    EXPECT_TRUE(box["owner"].is_string()) << "the box belongs to the dialog's window";
    EXPECT_EQ(record.deleted, 0);
    closeAndRun(dialog);
}

// While the box waits, the frame's messages go on: what they ask of the dialog meets the open box.
TEST_F(HarbinalMessageBoxTest, WhileTheBoxIsOpenASecondIsRefusedAndACloseWaitsForTheBox) {
    struct Case {
        const char* what;
        bool closeIfRequested;
        int result;
        int deletedAfterwards;
    };
    const Case cases[] = {
        {"the close is carried out after the box", true, CHarbinalDlg::CLOSED_WHILE_BOX_OPEN, 1},
        {"the close is dropped", false, os::IDOK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record = harbinaltest::DialogRecord{};
        TestDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        std::atomic<bool> frameRan{false};
        int secondBox = 0;
        bool closeDone = true;
        frame.onControlCenter = [&] {
            secondBox = dialog->ShowMessageBox(L"Another question?", os::MB_OK, true);
            closeDone = dialog->RequestClose();
            frameRan = true;
        };
        ASSERT_TRUE(frame.PostMessage(tray::WM_OPEN_CONTROL_CENTER));
        traytest::DesktopBoxAnswerer answerer(machineRoot(), "ok", [&] { return frameRan.load(); });
        EXPECT_EQ(dialog->ShowMessageBox(L"The threat could not be removed.", os::MB_ICONERROR, c.closeIfRequested),
                  c.result);
        EXPECT_EQ(answerer.box()["text"], "The threat could not be removed.");
        EXPECT_TRUE(frameRan);
        EXPECT_EQ(secondBox, CHarbinalDlg::MESSAGE_BOX_ALREADY_OPEN);
        EXPECT_FALSE(closeDone) << "the close waited for the box";
        EXPECT_EQ(record.deleted, 0) << "never under the caller's feet";
        runQueued();
        EXPECT_EQ(record.deleted, c.deletedAfterwards);
        frame.onControlCenter = nullptr;
        if (record.deleted == 0) closeAndRun(dialog);
    }
}

}  // namespace
