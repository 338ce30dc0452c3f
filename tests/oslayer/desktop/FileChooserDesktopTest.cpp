// The file-open dialog between a program and its session's desktop, which runs as an ordinary
// account: the program's thread waits in the dialog, the test acts as the person at the desktop
// through the desktop's socket and reads what the chooser shows from the session's state.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "machine-core/DesktopClient.h"
#include "os/CommonDialogs.h"
#include "os/Text.h"
#include "support/TestMachine.h"
#include "oslayer/desktop/DesktopStartedAgain.h"
#include "oslayer/desktop/NobodysSession.h"
#include "support/WaitUntil.h"

namespace {

using Json = nlohmann::json;

// What the dialog's thread got back.
struct Outcome {
    // These defaults differ from any value a finished dialog sets in the tests, so a field the
    // thread never wrote shows up in a failed comparison.
    os::BOOL result = -1;
    os::DWORD error = 0xFFFF;
    std::wstring path;
    os::WORD fileOffset = 0;
    os::WORD fileExtension = 0;
};

class FileChooserDesktopTest : public ::testing::Test {
protected:
    // SetUp makes three things the account must not reach or see. Secret is mode 0700 under the
    // test's own account, which the desktop's ordinary account cannot read. Out links to /etc, off
    // the drive. Inside links to Tools and stays on the drive.
    void SetUp() override {
        // The session belongs to an ordinary account, so its desktop runs as that account.
        ASSERT_NO_FATAL_FAILURE(desktoptest::makeNobodysSession(machine, 1));

        machine.createFile("drive_c/Kwz/Tools/Setup.exe", "MZ setup");
        machine.createFile("drive_c/Kwz/Tools/readme.txt", "read me");
        machine.createFile("drive_c/Secret/hidden.exe", "MZ hidden");
        ASSERT_EQ(::chmod(machine.hostPath("drive_c/Secret").c_str(), 0700), 0);
        ASSERT_EQ(::symlink("/etc", machine.hostPath("drive_c/Kwz/Out").c_str()), 0);
        ASSERT_EQ(::symlink(machine.hostPath("drive_c/Kwz/Tools").c_str(), machine.hostPath("drive_c/Kwz/Inside").c_str()),
                  0);
    }

    void TearDown() override {
        // A test that failed half-way leaves the chooser open, or still to come: the dialog waits for
        // the person without a deadline, so every chooser that shows is cancelled until the thread ends.
        if (!dialogThread.joinable()) return;
        // There is no deadline, because the dialog has none: each poll cancels every chooser
        // currently shown until the thread reports it ended.
        testsupport::waitWithoutDeadline([&] {
            const Json open = state()["choosers"];
            for (const Json& shown : open) act({{"action", "chooser.cancel"}, {"chooser", shown["id"]}});
            return dialogEnded.load();
        });
        // Joining here keeps the std::thread destructor from running on a joinable thread, which
        // would terminate the program.
        dialogThread.join();
    }

    // The framework's dialog as the control centre shows it, on a thread of its own.
    void openFrameworkDialog() {
        // The thread fills outcome before setting dialogEnded. The test joins the thread before
        // reading outcome, so the join orders those writes.
        dialogThread = std::thread([this] {
            // The filter uses '|' separators and ends with "||"; the chooser shows it as two named
            // filters.
            os::CFileDialog dialog(os::TRUE, nullptr, nullptr, os::OFN_EXPLORER | os::OFN_FILEMUSTEXIST | os::OFN_NOCHANGEDIR,
                                   L"Programs (*.exe)|*.exe|All files (*.*)|*.*||");
            // DoModal's result is reduced to TRUE or FALSE, so only IDOK counts as chosen.
            outcome.result = dialog.DoModal() == os::IDOK;
            outcome.error = os::CommDlgExtendedError();
            outcome.path = dialog.GetPathName();
            outcome.fileOffset = dialog.m_ofn.nFileOffset;
            outcome.fileExtension = dialog.m_ofn.nFileExtension;
            dialogEnded = true;
        });
    }

    void openPlainDialog() {
        dialogThread = std::thread([this] {
            // A 64-character buffer is deliberately small, so a long chosen path overflows it.
            wchar_t file[64] = L"";
            os::OPENFILENAMEW dialog;
            std::memset(&dialog, 0, sizeof dialog);
            dialog.lStructSize = sizeof dialog;
            dialog.lpstrFile = file;
            dialog.nMaxFile = 64;
            // Filter pairs are NUL-separated, with an extra NUL ending the list.
            dialog.lpstrFilter = L"Programs\0*.exe\0\0";
            dialog.Flags = os::OFN_EXPLORER | os::OFN_FILEMUSTEXIST;
            outcome.result = os::GetOpenFileNameW(&dialog);
            outcome.error = os::CommDlgExtendedError();
            outcome.path = file;
            dialogEnded = true;
        });
    }

    // The connection is made on first use and again after shownAgainByADesktopStartedAgain resets
    // client.
    os::detail::DesktopClient& desktop() {
        if (!client) client = std::make_unique<os::detail::DesktopClient>(machine.root(), 1);
        return *client;
    }
    Json state() { return Json::parse(desktop().state()); }
    Json act(const Json& action) { return Json::parse(desktop().act(action.dump())); }

    // The one open chooser, once it shows.
    Json chooser() {
        Json shown;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            const Json choosers = state()["choosers"];
            if (choosers.empty()) return false;
            shown = choosers[0];
            return true;
        }, [&] { return state().dump(); }));
        return shown;
    }

    // Names are kept in the order the chooser lists them, so tests check sorting too.
    static std::vector<std::string> namesOf(const Json& shown) {
        std::vector<std::string> names;
        for (const Json& entry : shown["entries"]) names.push_back(entry["name"]);
        return names;
    }

    // What the dialog's thread got back once the person's last action ended the dialog; when it
    // goes on waiting, the test fails and TearDown cancels it.
    Outcome ended() {
        const ::testing::AssertionResult over =
            testsupport::waitUntil([&] { return dialogEnded.load(); }, [&] { return state().dump(); });
        // On timeout the thread is left running for TearDown to cancel, and a default Outcome is
        // returned.
        if (!over) {
            ADD_FAILURE() << "the dialog did not end: " << over.message();
            return Outcome{};
        }
        // The join makes the thread's writes to outcome visible before they are read.
        dialogThread.join();
        return outcome;
    }

    testsupport::TestMachine machine;
    std::unique_ptr<os::detail::DesktopClient> client;
    std::thread dialogThread;
    // This flag is atomic because the dialog thread writes it while the test thread polls it.
    std::atomic<bool> dialogEnded{false};
    Outcome outcome;
};

TEST_F(FileChooserDesktopTest, ThePersonWalksTheMachinesFoldersAndTheChosenFileComesBack) {
    openFrameworkDialog();
    Json shown = chooser();
    EXPECT_EQ(shown["folder"], "C:\\");
    EXPECT_EQ(shown["drives"], (Json{"C:"}));
    EXPECT_EQ(shown["filters"], (Json{{{"name", "Programs (*.exe)"}, {"patterns", "*.exe"}},
                                      {{"name", "All files (*.*)"}, {"patterns", "*.*"}}}));
    const std::vector<std::string> root = namesOf(shown);
    EXPECT_NE(std::find(root.begin(), root.end(), "Kwz"), root.end());
    // Secret is left out of the listing, not shown and then refused.
    EXPECT_EQ(std::find(root.begin(), root.end(), "Secret"), root.end()) << "the account may not read it";

    const Json id = shown["id"];
    // The folder is matched regardless of case, and the chooser reports the name as it is on disk,
    // C:\Kwz.
    ASSERT_EQ(act({{"action", "chooser.show"}, {"chooser", id}, {"folder", "c:\\KWZ"}}), (Json{{"ok", true}}));
    shown = chooser();
    EXPECT_EQ(shown["folder"], "C:\\Kwz");
    EXPECT_EQ(namesOf(shown), (std::vector<std::string>{"Inside", "Tools"})) << "a link out of the drive is not shown";

    ASSERT_EQ(act({{"action", "chooser.show"}, {"chooser", id}, {"folder", "C:\\Kwz\\Tools"}}), (Json{{"ok", true}}));
    // Filter 0 (*.exe) applies by default, so readme.txt is hidden.
    EXPECT_EQ(namesOf(chooser()), (std::vector<std::string>{"Setup.exe"}));
    ASSERT_EQ(act({{"action", "chooser.show"}, {"chooser", id}, {"folder", "C:\\Kwz\\Tools"}, {"filter", 1}}),
              (Json{{"ok", true}}));
    shown = chooser();
    // The order puts readme.txt before Setup.exe, so sorting ignores case.
    EXPECT_EQ(namesOf(shown), (std::vector<std::string>{"readme.txt", "Setup.exe"}));
    // A file's size is its byte count: "MZ setup" is 8 bytes.
    EXPECT_EQ(shown["entries"][1]["size"], 8);
    // Choosing a name that is not listed is an error and leaves the dialog open.
    EXPECT_EQ(act({{"action", "chooser.choose"}, {"chooser", id}, {"name", "absent.exe"}})["error"],
              "the chooser shows no \"absent.exe\"");

    ASSERT_EQ(act({{"action", "chooser.choose"}, {"chooser", id}, {"name", "Setup.exe"}}), (Json{{"ok", true}}));
    const Outcome result = ended();
    EXPECT_EQ(result.result, os::TRUE);
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(result.path, L"C:\\Kwz\\Tools\\Setup.exe");
    // In C:\Kwz\Tools\Setup.exe the name starts at index 13 and the extension "exe" at index 19,
    // after the dot at 18.
    EXPECT_EQ(result.fileOffset, 13);
    EXPECT_EQ(result.fileExtension, 19);
    // Ending the dialog removes its chooser from the session's state.
    EXPECT_TRUE(state()["choosers"].empty());
}

TEST_F(FileChooserDesktopTest, WhatLiesOutsideTheMachineOrTheAccountsRightsIsRefused) {
    openFrameworkDialog();
    const Json id = chooser()["id"];
    ASSERT_EQ(act({{"action", "chooser.show"}, {"chooser", id}, {"folder", "C:\\Kwz"}}), (Json{{"ok", true}}));
    struct Refusal {
        Json folder;
        std::string error;
    };
    const Refusal refusals[] = {
        {"C:\\Kwz\\..", "a path may not leave its folder"},
        {"C:\\Kwz\\.\\Tools", "a path may not leave its folder"},
        {"C:\\Kwz\\Out", "C:\\Kwz\\Out leads out of its drive"},
        {"Z:\\etc", "Z: is not a drive of the machine"},
        {"\\\\server\\share", "not a folder path of the machine"},
        {"/etc", "not a folder path of the machine"},
        {"C:\\Kwz/../..", "not a folder path of the machine"},
        {"D:\\", "no drive D:"},
        {"C:\\Secret", "access to C:\\Secret is denied"},
        {"C:\\Kwz\\Tools\\Setup.exe", "C:\\Kwz\\Tools\\Setup.exe is not a folder"},
        {"C:\\Absent", "no folder C:\\Absent"},
        {42, "the action needs the text \"folder\""},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(act({{"action", "chooser.show"}, {"chooser", id}, {"folder", refusal.folder}}),
                  (Json{{"error", refusal.error}}))
            << refusal.folder;
        // After each refusal the chooser still shows C:\Kwz, so a refused action changes nothing.
        EXPECT_EQ(chooser()["folder"], "C:\\Kwz") << "the chooser stays where it was after " << refusal.folder;
    }
    // There are two filters, numbered 0 and 1, so 2 is out of range.
    EXPECT_EQ(act({{"action", "chooser.show"}, {"chooser", id}, {"folder", "C:\\Kwz"}, {"filter", 2}}),
              (Json{{"error", "the chooser has no filter 2"}}));
    // A link that stays on its drive is followed.
    ASSERT_EQ(act({{"action", "chooser.show"}, {"chooser", id}, {"folder", "C:\\Kwz\\Inside"}}), (Json{{"ok", true}}));
    EXPECT_EQ(namesOf(chooser()), (std::vector<std::string>{"Setup.exe"}));
}

TEST_F(FileChooserDesktopTest, CancelReturnsFalseWithNoErrorAsWindowsDoes) {
    openPlainDialog();
    const Json shown = chooser();
    EXPECT_EQ(shown["filters"], (Json{{{"name", "Programs"}, {"patterns", "*.exe"}}}));
    ASSERT_EQ(act({{"action", "chooser.cancel"}, {"chooser", shown["id"]}}), (Json{{"ok", true}}));
    const Outcome result = ended();
    EXPECT_EQ(result.result, os::FALSE);
    EXPECT_EQ(result.error, 0u);
    // The buffer started empty and cancelling writes nothing into it.
    EXPECT_EQ(result.path, L"");
    EXPECT_TRUE(state()["choosers"].empty());
}

TEST_F(FileChooserDesktopTest, AnOpenChooserIsShownAgainByADesktopStartedAgain) {
    openPlainDialog();
    chooser();
    // The restarted desktop lists the same waiting dialog, and it is cancelled through the id now
    // shown.
    const Json shown = desktoptest::shownAgainByADesktopStartedAgain(machine, client, "choosers");
    ASSERT_FALSE(shown.is_null());
    EXPECT_EQ(shown["filters"], (Json{{{"name", "Programs"}, {"patterns", "*.exe"}}}));
    ASSERT_EQ(act({{"action", "chooser.cancel"}, {"chooser", shown["id"]}}), (Json{{"ok", true}}));
    const Outcome result = ended();
    EXPECT_EQ(result.result, os::FALSE);
    EXPECT_EQ(result.error, 0u);
    EXPECT_TRUE(state()["choosers"].empty());
}

TEST_F(FileChooserDesktopTest, APathLongerThanTheCallersRoomIsNotWrittenAndItsSizeIsTold) {
    machine.createFile("drive_c/A Folder With A Rather Long Name/And Another Long Folder Name Below/Setup.exe", "MZ");
    openPlainDialog();
    const Json id = chooser()["id"];
    ASSERT_EQ(act({{"action", "chooser.show"},
                   {"chooser", id},
                   {"folder", "C:\\A Folder With A Rather Long Name\\And Another Long Folder Name Below"}}),
              (Json{{"ok", true}}));
    ASSERT_EQ(act({{"action", "chooser.choose"}, {"chooser", id}, {"name", "Setup.exe"}}), (Json{{"ok", true}}));
    const Outcome result = ended();
    EXPECT_EQ(result.result, os::FALSE);
    // The dialog fails with FNERR_BUFFERTOOSMALL rather than writing a truncated path.
    EXPECT_EQ(result.error, os::FNERR_BUFFERTOOSMALL);
    const std::wstring full = L"C:\\A Folder With A Rather Long Name\\And Another Long Folder Name Below\\Setup.exe";
    ASSERT_GE(result.path.size(), 1u);
    // The first character of the buffer holds the needed size, counted with the terminating NUL,
    // so it is the full path's length plus one.
    EXPECT_EQ(static_cast<std::size_t>(result.path[0]), full.size() + 1);
}

// No session is set up here, since both calls must fail before any chooser is shown.
TEST(FileChooserCalls, MembersTheLayerDoesNotServeAreRefusedBeforeAnythingShows) {
    wchar_t file[32] = L"start.exe";
    os::OPENFILENAMEW dialog;
    std::memset(&dialog, 0, sizeof dialog);
    // A structure size one byte short gives CDERR_STRUCTSIZE.
    dialog.lStructSize = sizeof dialog - 1;
    EXPECT_FALSE(os::GetOpenFileNameW(&dialog));
    EXPECT_EQ(os::CommDlgExtendedError(), os::CDERR_STRUCTSIZE);
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFile = file;
    dialog.nMaxFile = 32;
    // With the size right, a non-empty initial file name gives CDERR_INITIALIZATION.
    EXPECT_FALSE(os::GetOpenFileNameW(&dialog)) << "an initial file name is not served";
    EXPECT_EQ(os::CommDlgExtendedError(), os::CDERR_INITIALIZATION);
}

}  // namespace
