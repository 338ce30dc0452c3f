// The hidden frame's restoration and update alerts on a real frame and desktop: what each alert's
// page shows, what its buttons do to the update state, the frame's update watchdog with the
// machine's clock driven by the test, the offer refused to a user who may not update, and where a
// downloaded installer may come from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "tray/frame-alerts/FrameOnDesktopFixture.h"
#include "dialogs/CRestorationFinishedDlg.h"
#include "dialogs/CUpdateAvailableDlg.h"
#include "dialogs/CUpdateCheckDlg.h"
#include "dialogs/CUpdateErrorDlg.h"
#include "dialogs/CUpdateProgressDlg.h"
#include "dialogs/CUpdateUnavailableDlg.h"
#include "foundation/DownloadFolder.h"
#include "frame/FrameMessages.h"
#include "app/TrayApp.h"
#include "foundation/TrayMessageIds.h"
#include "foundation/TrayTexts.h"
#include "base/HtmlDialogEntry.h"
#include "os/Windows.h"
#include "support/WaitUntil.h"
#include "utility/StringConversion.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;
using tray::CHarbinalDlg;

// Two views of one place on the test machine. `DATA_FOLDER` is the host-side path under the
// machine's root, and `DOWNLOADS` is the same folder's Updates subfolder as the application sees
// it. So `DATA_FOLDER + "/Updates"` and `DOWNLOADS` name the same folder.
const std::string DATA_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN";
const std::wstring DOWNLOADS = L"C:\\Documents and Settings\\All Users\\Application Data\\KWZ TPN\\TPN\\Updates";

std::string utf8(const std::wstring& text) { return vq::wideToUtf8(text); }

// A text as the pages show a name: its spaces kept as no-break spaces.
std::string withNoBreakSpaces(std::string text) {
    // Each space is replaced by the two bytes C2 A0, and the next search starts two bytes later,
    // just past the replacement. For example, in "a b c" the space at 1 is replaced, then the
    // search from 3 finds the second space, now at 4.
    for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 2))
        text.replace(at, 1, "\xC2\xA0");
    return text;
}

class UpdateAlertsTest : public traytest::FrameOnDesktopFixture {
protected:
    // The folders are created before the base fixture's `SetUp`, so they are in place when it
    // runs. `Updates` is the download folder, and `Temp` is a place outside it.
    void SetUp() override {
        machine().createFolder(DATA_FOLDER + "/Updates");
        machine().createFolder("drive_c/Temp");
        // An XP machine: whoever may control the agent service may update.
        app.agentServiceControl.canControl = true;
        FrameOnDesktopFixture::SetUp();
    }

    void TearDown() override {
        // Closes any of the five update dialogs that a test left open, before the base fixture
        // tears the frame down.
        for (CHarbinalDlg* dialog : std::initializer_list<CHarbinalDlg*>{
                 app.updateCheckDialog, app.updateAvailableDialog, app.updateProgressDialog,
                 app.updateUnavailableDialog, app.updateErrorDialog})
            if (dialog != nullptr) dialog->RequestClose();
        FrameOnDesktopFixture::TearDown();
    }

    std::string machineRoot() { return machine().root(); }

    // Hands the frame a message with `record` as its lParam. The tests allocate each record with
    // `new` and keep no pointer to it.
    void send(os::UINT message, os::LPARAM record = 0) {
        alerts->OnDialogMessage(message, 0, record);
        pumpMessages();
    }
    // The element's text on the dialog's page.
    static std::string text(CHarbinalDlg* dialog, const wchar_t* id) { return utf8(dialog->GetElement(id).innerText()); }
    // The person acts on element `id` of the dialog's page.
    void act(CHarbinalDlg* dialog, const wchar_t* id, const char* event, unsigned key = 0) {
        // The input names the dialog by its window handle and the target by the element's node id
        // on that dialog's page.
        os::protocol::DialogInput in;
        in.window = reinterpret_cast<std::uintptr_t>(dialog->GetSafeHwnd());
        in.node = dialog->GetElement(id).nodeId();
        in.event = event;
        in.key = key;
        ASSERT_TRUE(os::detail::deliverHtmlDialogInput(in)) << event;
        // Keys pass the dialogs' filter in the application's loop; a click's handler may open a box,
        // whose own loop must not meet the quit that ends the test's run of that loop.
        if (std::string(event) == "keydown") {
            pumpMessages();
        } else {
            dispatchWaiting();
            pumpMessages();
        }
    }
    bool logHas(const std::string& line) { return logCount(line) > 0; }
    std::string joinedLog() {
        std::string text;
        for (const std::string& line : log.lines()) text += line + "\n";
        return text;
    }
    // Counts log lines that equal `line` exactly. A line that only contains the text does not
    // count.
    long logCount(const std::string& line) {
        const auto lines = log.lines();
        return std::count(lines.begin(), lines.end(), line);
    }
    // Returns the offer dialog the frame now holds. This is null when the offer was refused, and
    // it is the dialog already shown when one was open, as the test on dropped offers checks.
    tray::CUpdateAvailableDlg* offer(const std::wstring& details = L"Faster scans.") {
        send(tray::WM_UPDATE_AVAILABLE, reinterpret_cast<os::LPARAM>(new tray::UpdateOffer{
                                            L"Version 5.2 is available", L"https://www.kwz.example/5.2", details, L"5.2.0.2503"}));
        return app.updateAvailableDialog;
    }
    // A copy of the update installer at the machine's path (below drive_c).
    void placeInstaller(const std::string& relative) {
        const std::filesystem::path target = machine().hostPath(relative);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(UPDATE_INSTALLER_PROGRAM, target);
    }
    // An installer copy counts as run once a file with its name plus ".ran" exists next to it.
    bool ran(const std::string& relative) { return std::filesystem::exists(machine().hostPath(relative + ".ran")); }
};

TEST_F(UpdateAlertsTest, EachUpdateAlertShowsItsTextsAndItsButtons) {
    // `openUpdateDialog` fills the given app field, which is why the offer below can find the
    // check dialog and close it.
    tray::CUpdateCheckDlg* check = openUpdateDialog(app.updateCheckDialog, frame);
    ASSERT_NE(check, nullptr);
    pumpMessages();
    EXPECT_EQ(text(check, L"Subtitle"), "Checking for updates ...");
    EXPECT_TRUE(check->GetElement(L"Cancel")) << "the button is in its container";

    tray::CUpdateAvailableDlg* available = offer(L"Faster scans <b>and</b> more.");
    ASSERT_NE(available, nullptr);
    EXPECT_EQ(app.updateCheckDialog, nullptr) << "the offer closed the check";
    EXPECT_EQ(text(available, L"Subtitle"), "A newer version is available");
    // The details contain markup, and `innerText` returns the tags literally, so they were not
    // turned into elements.
    EXPECT_EQ(text(available, L"details"), "Faster scans <b>and</b> more.") << "the agent's text stays text";
    EXPECT_EQ(text(available, L"installed_version"), utf8(app.GetProductVersionText()));
    EXPECT_EQ(text(available, L"InstalledVersion"), "Installed version:");
    EXPECT_EQ(text(available, L"UpdateDetails"), "What is new:");
    EXPECT_TRUE(available->GetElement(L"Update") && available->GetElement(L"Close"));
    // After the offer, the update state is 1.
    EXPECT_EQ(app.updateInProgress.load(), 1u);

    // For an update that is not available, the record is the version string; the dialog's page
    // does not show it.
    send(tray::WM_UPDATE_UNAVAILABLE, reinterpret_cast<os::LPARAM>(new std::wstring(L"5.1")));
    ASSERT_NE(app.updateUnavailableDialog, nullptr);
    EXPECT_EQ(text(app.updateUnavailableDialog, L"Subtitle"), "Your protection is up to date");
    EXPECT_EQ(text(app.updateUnavailableDialog, L"Description"), "No newer version is available at the moment.");

    tray::CUpdateProgressDlg* progress = openUpdateDialog(app.updateProgressDialog, frame);
    ASSERT_NE(progress, nullptr);
    pumpMessages();
    EXPECT_EQ(text(progress, L"Subtitle"), "Downloading the update ...");
    EXPECT_TRUE(progress->GetElement(L"Cancel") && progress->GetElement(L"Close"));
}

TEST_F(UpdateAlertsTest, AnErrorSaysWhichStepFailedOnlyForAnUpdateTheUserAskedFor) {
    const std::wstring failed = tray::formatMessageText(tray::MSG_UPDATE_CHECK_FAILED, {app.GetAppTitle()});
    // An empty description means no update was asked for, so no dialog opens.
    send(tray::WM_UPDATE_ERROR, reinterpret_cast<os::LPARAM>(new tray::UpdateFailure{L""}));
    EXPECT_EQ(app.updateErrorDialog, nullptr) << "nobody asked: nothing to say";
    send(tray::WM_UPDATE_ERROR, reinterpret_cast<os::LPARAM>(new tray::UpdateFailure{failed}));
    tray::CUpdateErrorDlg* error = app.updateErrorDialog;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(text(error, L"Subtitle"), "The update failed");
    EXPECT_EQ(text(error, L"description"), "KWZ TPN could not check for updates. Please try again later.");
    // A second error while one is shown does not replace the dialog.
    send(tray::WM_UPDATE_ERROR, reinterpret_cast<os::LPARAM>(new tray::UpdateFailure{L"another"}));
    EXPECT_EQ(app.updateErrorDialog, error) << "one error dialog at a time";
    // Enter with no button focused, like Esc and Close, closes it.
    act(error, L"update_error_close", "keydown", os::VK_RETURN);
    EXPECT_EQ(app.updateErrorDialog, nullptr);
}

TEST_F(UpdateAlertsTest, TheCheckDialogTimesOutAfterSixtyOneTicksIntoOneErrorDialog) {
    tray::CUpdateCheckDlg* check = openUpdateDialog(app.updateCheckDialog, frame);
    ASSERT_NE(check, nullptr);
    app.updateInProgress = 1;
    // Sixty ticks are counted and the check stays open. The sixty-first tick ends the check,
    // resets both counters to 0 and reports the check as failed.
    tick(60);
    EXPECT_EQ(app.updateTicks.load(), 60u);
    EXPECT_EQ(app.updateCheckDialog, check) << "sixty ticks are still within the time";
    EXPECT_EQ(app.updateErrorDialog, nullptr);
    tick(1);
    EXPECT_EQ(app.updateCheckDialog, nullptr);
    EXPECT_EQ(app.updateInProgress.load(), 0u);
    EXPECT_EQ(app.updateTicks.load(), 0u);
    ASSERT_NE(app.updateErrorDialog, nullptr);
    EXPECT_EQ(app.updateErrorDialog->errorDescription,
              tray::formatMessageText(tray::MSG_UPDATE_CHECK_FAILED, {app.GetAppTitle()}));
    // With the update state at 0, further ticks are not counted.
    tick(3);
    EXPECT_EQ(app.updateTicks.load(), 0u) << "with the update cancelled the watchdog rests";
}

TEST_F(UpdateAlertsTest, TheDownloadTimesOutAfterEighteenHundredAndOneTicksAndAnOpenErrorDialogStays) {
    // An error dialog opened by hand with its own text stands for one that was already there when
    // the download timed out.
    auto* earlier = new tray::CUpdateErrorDlg(app);
    earlier->errorDescription = L"earlier";
    app.updateErrorDialog = earlier;
    ASSERT_TRUE(earlier->Open(frame));
    tray::CUpdateProgressDlg* progress = openUpdateDialog(app.updateProgressDialog, frame);
    ASSERT_NE(progress, nullptr);
    app.updateInProgress = 1;
    // The download's limit is 1800 ticks. The 1801st tick closes the progress dialog without
    // opening a second error dialog and without rewriting the earlier dialog's text.
    tick(1800);
    EXPECT_EQ(app.updateProgressDialog, progress);
    tick(1);
    EXPECT_EQ(app.updateProgressDialog, nullptr);
    EXPECT_EQ(app.updateInProgress.load(), 0u);
    EXPECT_EQ(app.updateErrorDialog, earlier) << "no second error dialog";
    EXPECT_EQ(earlier->errorDescription, L"earlier");
}

TEST_F(UpdateAlertsTest, AnOfferIsDroppedWhileOneIsShownOrARemovalRuns) {
    tray::CUpdateAvailableDlg* first = offer();
    ASSERT_NE(first, nullptr);
    // A second offer while the first is shown returns the first dialog, and that dialog's details
    // are unchanged.
    EXPECT_EQ(offer(L"second"), first);
    EXPECT_EQ(first->updateDetails, L"Faster scans.");
    first->RequestClose();
    pumpMessages();
    // Cancelling here puts the update state back to 0, so the check after the removal flag is set
    // shows that the refused offer did not raise the state.
    app.CancelUpdate(false);
    EXPECT_EQ(logCount("Update offer ignored: a removal is in progress."), 0) << "a shown offer is no removal";
    app.removalInProgress = 1;
    EXPECT_EQ(offer(), nullptr);
    EXPECT_EQ(app.updateInProgress.load(), 0u) << "the update state is left as it was";
    EXPECT_EQ(logCount("Update offer ignored: a removal is in progress."), 1) << "the log keeps that it came";
}

TEST_F(UpdateAlertsTest, AUserWhoMayNotUpdateIsToldWhyAndTheUpdateIsCancelled) {
    app.agentServiceControl.canControl = false;
    // The answerer clicks "ok" on the box, so the refused offer does not block the test.
    traytest::DesktopBoxAnswerer answerer(machineRoot(), "ok");
    EXPECT_EQ(offer(), nullptr);
    const Json box = answerer.box();
    EXPECT_EQ(box["icon"], "warning");
    EXPECT_EQ(box["caption"], "KWZ TPN");
    // Only the start of the box's text is checked, with a prefix test.
    EXPECT_EQ(box["text"].get<std::string>().rfind("Only an administrator can install updates.", 0), 0u) << box;
    EXPECT_EQ(app.updateInProgress.load(), 0u);
}

TEST_F(UpdateAlertsTest, TheButtonsOfTheOfferAndTheDownloadCarryTheUsersDecision) {
    // Declining sends nothing and clears the update state.
    ASSERT_NE(offer(), nullptr);
    // Close declines the offer: the state is cleared and no "Update cancelled." line is written.
    act(app.updateAvailableDialog, L"Close", "click");
    EXPECT_EQ(app.updateAvailableDialog, nullptr);
    EXPECT_EQ(app.updateInProgress.load(), 0u);
    EXPECT_FALSE(logHas("Update cancelled.")) << "declining is not a cancel";

    // Update: the progress dialog opens; an agent that cannot be told is said in a box, and the
    // progress dialog and the update state stay.
    ASSERT_NE(offer(), nullptr);
    {
        // The answerer lives only inside these braces, so it catches just the box raised by the
        // Update click.
        traytest::DesktopBoxAnswerer answerer(machineRoot(), "ok");
        act(app.updateAvailableDialog, L"Update", "click");
        EXPECT_EQ(answerer.box()["text"], "The update could not be started. Please try again later.");
    }
    pumpMessages();
    EXPECT_EQ(app.updateAvailableDialog, nullptr);
    ASSERT_NE(app.updateProgressDialog, nullptr);
    EXPECT_EQ(app.updateInProgress.load(), 1u);

    // Esc in the progress dialog cancels; a cancel the agent could not be told closes without a box.
    act(app.updateProgressDialog, L"update_progress_close", "keydown", os::VK_ESCAPE);
    EXPECT_EQ(app.updateProgressDialog, nullptr);
    EXPECT_EQ(app.updateInProgress.load(), 0u);
    EXPECT_EQ(logCount("Update cancelled."), 1);

    // Cancel in the check dialog ends the update the same way.
    tray::CUpdateCheckDlg* check = openUpdateDialog(app.updateCheckDialog, frame);
    ASSERT_NE(check, nullptr);
    pumpMessages();
    // The update state is set by hand so that the Cancel has a state to clear, and the log count
    // rises to 2.
    app.updateInProgress = 1;
    act(check, L"Cancel", "click");
    EXPECT_EQ(app.updateCheckDialog, nullptr);
    EXPECT_EQ(app.updateInProgress.load(), 0u);
    EXPECT_EQ(logCount("Update cancelled."), 2);
}

TEST_F(UpdateAlertsTest, ANewCheckClosesTheNewsOfTheLastOne) {
    ASSERT_NE(offer(), nullptr);
    send(tray::WM_UPDATE_UNAVAILABLE, reinterpret_cast<os::LPARAM>(new std::wstring(L"5.1")));
    send(tray::WM_UPDATE_ERROR, reinterpret_cast<os::LPARAM>(new tray::UpdateFailure{L"failed"}));
    ASSERT_TRUE(app.updateAvailableDialog && app.updateUnavailableDialog && app.updateErrorDialog);
    // Opening a new check closes the offer, the unavailable dialog and the error dialog together.
    tray::CUpdateCheckDlg* check = openUpdateDialog(app.updateCheckDialog, frame);
    ASSERT_NE(check, nullptr);
    pumpMessages();
    EXPECT_EQ(app.updateAvailableDialog, nullptr);
    EXPECT_EQ(app.updateUnavailableDialog, nullptr);
    EXPECT_EQ(app.updateErrorDialog, nullptr);
    EXPECT_EQ(app.updateCheckDialog, check);
}

// Where the installer lies decides whether it runs: only from the download folder, once links and
// ".." are followed. A missing file is said in a box.
TEST_F(UpdateAlertsTest, ADownloadedInstallerRunsOnlyFromTheDownloadFolder) {
    // There are three copies: one inside the download folder, one in Temp, and one in a sibling
    // folder. The link inside the download folder points to the Temp copy.
    placeInstaller(DATA_FOLDER + "/Updates/KWZTPNSetup.exe");
    placeInstaller("drive_c/Temp/KWZTPNSetup.exe");
    placeInstaller(DATA_FOLDER + "/UpdatesOld/KWZTPNSetup.exe");
    ASSERT_EQ(::symlink(machine().hostPath("drive_c/Temp/KWZTPNSetup.exe").c_str(),
                        machine().hostPath(DATA_FOLDER + "/Updates/Linked.exe").c_str()),
              0);
    // Each case checks whether the installer path is followed to its real place before it is
    // compared with the download folder. The sibling "UpdatesOld" shares the folder's name as a
    // plain string prefix.
    struct Case {
        const char* what;
        std::wstring path;
        bool runs;
    } cases[] = {
        {"elsewhere", L"C:\\Temp\\KWZTPNSetup.exe", false},
        {"a link out of the folder", DOWNLOADS + L"\\Linked.exe", false},
        {"a sibling folder whose name begins with the folder's", DOWNLOADS + L"Old\\KWZTPNSetup.exe", false},
        {"out of the folder by ..", DOWNLOADS + L"\\..\\..\\..\\..\\..\\..\\Temp\\KWZTPNSetup.exe", false},
        {"in the download folder", DOWNLOADS + L"\\KWZTPNSetup.exe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with an update requested, and every outcome, whether run or refused,
        // leaves the state at 0.
        app.updateInProgress = 1;
        send(tray::WM_UPDATE_DOWNLOADED, reinterpret_cast<os::LPARAM>(new std::wstring(c.path)));
        EXPECT_EQ(app.updateInProgress.load(), 0u);
        if (c.runs) {
            // The installer runs apart from the test, so the check waits for its ".ran" file. On a
            // timeout, the tray's whole log is attached.
            EXPECT_TRUE(waitUntil([&] { return ran(DATA_FOLDER + "/Updates/KWZTPNSetup.exe"); },
                                  [&] { return "the installer did not run; the tray's log:\n" + joinedLog(); }));
            EXPECT_TRUE(logHas("Update file: " + utf8(DOWNLOADS) + "\\KWZTPNSetup.exe"));
            EXPECT_EQ(app.updateErrorDialog, nullptr);
        } else {
            ASSERT_NE(app.updateErrorDialog, nullptr);
            EXPECT_EQ(app.updateErrorDialog->errorDescription,
                      tray::formatMessageText(tray::MSG_UPDATE_DOWNLOAD_FAILED, {app.GetAppTitle()}));
            EXPECT_TRUE(logHas("Line=1540. The downloaded update \"" + utf8(c.path) + "\" does not lie in the download folder \"" +
                               utf8(tray::getDownloadFolder()) + "\"; it is not opened."));
            // The error dialog is closed so the next refused case opens a fresh one. An open
            // dialog would not be replaced.
            app.updateErrorDialog->RequestClose();
            pumpMessages();
        }
    }
    // After all cases, neither copy outside the download folder has run.
    EXPECT_FALSE(ran("drive_c/Temp/KWZTPNSetup.exe"));
    EXPECT_FALSE(ran(DATA_FOLDER + "/UpdatesOld/KWZTPNSetup.exe"));
}

TEST_F(UpdateAlertsTest, AMissingInstallerIsSaidInABoxAndNothingRunsWithoutARequestedUpdate) {
    placeInstaller(DATA_FOLDER + "/Updates/KWZTPNSetup.exe");
    // This message arrives while the update state is 0. It is still logged as processed, but
    // nothing runs.
    send(tray::WM_UPDATE_DOWNLOADED, reinterpret_cast<os::LPARAM>(new std::wstring(DOWNLOADS + L"\\KWZTPNSetup.exe")));
    EXPECT_TRUE(logHas("Line=1529. Processing Update downloaded."));
    app.updateInProgress = 1;
    const std::wstring missing = DOWNLOADS + L"\\Missing.exe";
    traytest::DesktopBoxAnswerer answerer(machineRoot(), "ok");
    // With an update requested, a path to a file that does not exist raises an error box, and the
    // state goes back to 0.
    send(tray::WM_UPDATE_DOWNLOADED, reinterpret_cast<os::LPARAM>(new std::wstring(missing)));
    const Json box = answerer.box();
    EXPECT_EQ(box["text"], "The file " + utf8(missing) + " does not exist.");
    EXPECT_EQ(box["icon"], "error");
    EXPECT_EQ(app.updateInProgress.load(), 0u);
    EXPECT_FALSE(ran(DATA_FOLDER + "/Updates/KWZTPNSetup.exe")) << "the first came while no update was asked for";
}

TEST_F(UpdateAlertsTest, ARestoredItemGetsItsReportAndLeavesThePageList) {
    // The restored item's details come from a sample agent report, read in whole as bytes.
    std::ifstream sample(std::string(KWZ_AGENT_REPORTS) + "/restoration-complete.xml", std::ios::binary);
    std::stringstream xml;
    xml << sample.rdbuf();
    auto restored = std::make_unique<tray::QuarantineItem>(L"R1");
    restored->fileName = L"<img src=x onerror=alert(1)>.exe";
    restored->path = L"C:\\Documents and Settings\\alice\\My Documents\\Tools\\<img src=x onerror=alert(1)>.exe";
    restored->detailsText = vq::utf8ToWide(xml.str());
    restored->status = tray::QuarantineItem::RESTORED;
    auto listed = std::make_unique<tray::QuarantineItem>(L"R2");
    listed->fileName = L"Other.exe";
    ASSERT_TRUE(app.lists.quarantineList.Add(std::move(listed)));
    // R2 is added before R1, so the restored item is not simply the first entry on the list.
    ASSERT_TRUE(app.lists.quarantineList.Add(std::move(restored)));

    // The message carries no record; the frame finds the restored item on the list itself.
    send(tray::WM_ITEM_RESTORED);
    EXPECT_EQ(app.lists.quarantineList.GetCount(), 1);
    EXPECT_EQ(app.lists.quarantineList.FindById(L"R1"), nullptr);
    EXPECT_NE(app.lists.quarantineList.FindById(L"R2"), nullptr);
    // The dialog is found by its window title and turned back into its dialog object.
    const os::HWND window = os::FindWindowW(nullptr, L"Restoration finished");
    ASSERT_NE(window, nullptr);
    auto* dialog = dynamic_cast<tray::CRestorationFinishedDlg*>(os::CWnd::FromHandle(window));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, L"filename"), withNoBreakSpaces("<img src=x onerror=alert(1)>.exe")) << "a hostile name is text";
    // The path shown is the folder, without the file name, and its spaces are shown as no-break
    // spaces.
    EXPECT_EQ(text(dialog, L"path"), withNoBreakSpaces("C:\\Documents and Settings\\alice\\My Documents\\Tools"));
    EXPECT_EQ(text(dialog, L"Subtitle1"), "Restored from the quarantine");
    EXPECT_EQ(text(dialog, L"Subtitle2"), text(dialog, L"Subtitle1"));
    EXPECT_EQ(text(dialog, L"RestoreFinishedDescription"), "The items you chose were put back where they were found.");
    EXPECT_NE(text(dialog, L"details_html").find("BackupHelper"), std::string::npos) << text(dialog, L"details_html");
    EXPECT_TRUE(dialog->GetElement(L"Close"));
    // Esc closes the dialog. The window goes away in its own time, so the check waits.
    act(dialog, L"restore_finished_close", "keydown", os::VK_ESCAPE);
    EXPECT_TRUE(waitUntil([] { return os::FindWindowW(nullptr, L"Restoration finished") == nullptr; },
                          [] { return std::string("the window \"Restoration finished\" is still there"); }));
}

// The agent stopped or the session ended: every dialog about the agent goes, with the update state
// and the removal-in-progress flag.
TEST_F(UpdateAlertsTest, TheAgentsStopClosesEveryAgentDialogAndClearsTheUpdate) {
    ASSERT_NE(offer(), nullptr);
    send(tray::WM_UPDATE_UNAVAILABLE, reinterpret_cast<os::LPARAM>(new std::wstring(L"5.1")));
    // These messages take no record; each one opens its dialog.
    send(tray::WM_REBOOT_REQUIRED);
    send(tray::WM_AGENT_SHUTDOWN_DETECTED);
    ASSERT_NE(app.updateUnavailableDialog, nullptr);
    ASSERT_NE(app.rebootDialog, nullptr);
    ASSERT_NE(app.shutdownDetectedDialog, nullptr);
    // The removal flag is set so the test can check that stopping the agent clears it.
    app.removalInProgress = 1;

    // A single call to `CloseAgentDialogs` closes the offer, the unavailable, reboot and shutdown
    // dialogs, and resets both the removal flag and the update state to 0.
    alerts->CloseAgentDialogs();
    pumpMessages();
    EXPECT_EQ(app.updateAvailableDialog, nullptr);
    EXPECT_EQ(app.updateUnavailableDialog, nullptr);
    EXPECT_EQ(app.rebootDialog, nullptr);
    EXPECT_EQ(app.shutdownDetectedDialog, nullptr);
    EXPECT_EQ(app.removalInProgress.load(), 0u);
    EXPECT_EQ(app.updateInProgress.load(), 0u);
}

}  // namespace
