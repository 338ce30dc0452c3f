// The tray's dialogs made by their class names through the window framework's run-time classes:
// each one is found by its name and made without a window, a parent or the record it would show.
#include <gtest/gtest.h>

#include <memory>

#include "app/TrayApp.h"
#include "control-center/CControlCenterDlg.h"
#include "dialogs/CMalwareDetectedDlg.h"
#include "dialogs/CMalwareRemovedDlg.h"
#include "dialogs/CNotificationDlg.h"
#include "dialogs/CRebootDlg.h"
#include "dialogs/CRemovalInProgressDlg.h"
#include "dialogs/CRestorationFinishedDlg.h"
#include "dialogs/CSaveYourWorkDlg.h"
#include "dialogs/CShutdownDetectedDlg.h"
#include "dialogs/CSubmitSupportDlg.h"
#include "dialogs/CTrustedChangedDlg.h"
#include "dialogs/CUpdateAvailableDlg.h"
#include "dialogs/CUpdateCheckDlg.h"
#include "dialogs/CUpdateErrorDlg.h"
#include "dialogs/CUpdateProgressDlg.h"
#include "dialogs/CUpdateUnavailableDlg.h"
#include "os/RuntimeClass.h"
#include "support/TemporaryMachine.h"

namespace {

// What an object made by name turned out to be.
enum class Made { OTHER_CLASS, WITH_RECORD, WITHOUT_RECORD };

// Whether a dialog holds the record it shows; the dialogs that show none hold none.
bool holdsRecord(const tray::CHarbinalDlg&) { return false; }
// Overload resolution picks by the class inspect casts to, so dialog classes without an overload
// of their own fall to the CHarbinalDlg one and count as holding no record.
bool holdsRecord(const tray::CMalwareDetectedDlg& dialog) { return dialog.threat != nullptr; }
bool holdsRecord(const tray::CSaveYourWorkDlg& dialog) { return dialog.threat != nullptr; }
bool holdsRecord(const tray::CMalwareRemovedDlg& dialog) { return dialog.GetItem() != nullptr; }
bool holdsRecord(const tray::CNotificationDlg& dialog) { return dialog.GetNotification() != nullptr; }
bool holdsRecord(const tray::CTrustedChangedDlg& dialog) { return dialog.GetChangeInfo() != nullptr; }

// Casts the made object to the class its row names: another class gives OTHER_CLASS; otherwise the
// matching holdsRecord decides, e.g. a CRebootDlg comes back WITHOUT_RECORD through the base
// overload.
template <class Dialog>
Made inspect(os::CWnd& made) {
    const auto* dialog = dynamic_cast<const Dialog*>(&made);
    if (dialog == nullptr) return Made::OTHER_CLASS;
    return holdsRecord(*dialog) ? Made::WITH_RECORD : Made::WITHOUT_RECORD;
}

// Pairs a run-time class name with inspect instantiated for the class that name should make.
struct Case {
    const char* name;
    Made (*inspect)(os::CWnd& made);
};

// Each row's name must match its class exactly, since FromName looks the class up by that string
// and the test compares it with m_lpszClassName.
const Case DIALOGS[] = {
    {"CMalwareDetectedDlg", &inspect<tray::CMalwareDetectedDlg>},
    {"CSaveYourWorkDlg", &inspect<tray::CSaveYourWorkDlg>},
    {"CMalwareRemovedDlg", &inspect<tray::CMalwareRemovedDlg>},
    {"CControlCenterDlg", &inspect<tray::CControlCenterDlg>},
    {"CRestorationFinishedDlg", &inspect<tray::CRestorationFinishedDlg>},
    {"CUpdateCheckDlg", &inspect<tray::CUpdateCheckDlg>},
    {"CUpdateAvailableDlg", &inspect<tray::CUpdateAvailableDlg>},
    {"CUpdateProgressDlg", &inspect<tray::CUpdateProgressDlg>},
    {"CUpdateUnavailableDlg", &inspect<tray::CUpdateUnavailableDlg>},
    {"CUpdateErrorDlg", &inspect<tray::CUpdateErrorDlg>},
    {"CNotificationDlg", &inspect<tray::CNotificationDlg>},
    {"CRebootDlg", &inspect<tray::CRebootDlg>},
    {"CShutdownDetectedDlg", &inspect<tray::CShutdownDetectedDlg>},
    {"CRemovalInProgressDlg", &inspect<tray::CRemovalInProgressDlg>},
    {"CTrustedChangedDlg", &inspect<tray::CTrustedChangedDlg>},
    {"CSubmitSupportDlg", &inspect<tray::CSubmitSupportDlg>},
};

class DynamicCreationTest : public ::testing::Test {
protected:
    // Each test gets its own temporary machine for the dialogs' constructors to work with.
    testsupport::TemporaryMachine machine;
};

TEST_F(DynamicCreationTest, EveryDialogIsMadeByItsNameWithoutAParentOrARecord) {
    // An application object exists for the whole loop; the next test shows some dialogs are not
    // made without one.
    tray::CTrayApp app;
    for (const Case& c : DIALOGS) {
        SCOPED_TRACE(c.name);
        const os::CRuntimeClass* record = os::CRuntimeClass::FromName(c.name);
        // A missing name fails only its row and the loop moves on, so one missing class does not
        // hide the others.
        if (record == nullptr) {
            ADD_FAILURE() << "no run-time class of that name";
            continue;
        }
        EXPECT_STREQ(record->m_lpszClassName, c.name);
        // The unique_ptr deletes each made dialog at the end of its iteration.
        const std::unique_ptr<os::CWnd> made(record->CreateObject());
        if (made == nullptr) {
            ADD_FAILURE() << "not made";
            continue;
        }
        // A made dialog must report the very record it came from, hold no record, have no window
        // handle and, as a CDialog, no parent.
        EXPECT_EQ(made->GetRuntimeClass(), record);
        EXPECT_EQ(c.inspect(*made), Made::WITHOUT_RECORD);
        EXPECT_EQ(made->m_hWnd, nullptr);
        const auto* dialog = dynamic_cast<const os::CDialog*>(made.get());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetDialogParent(), nullptr);
    }
    // An unknown name gives null rather than a default object.
    EXPECT_EQ(os::CRuntimeClass::FromName("CNoSuchDlg"), nullptr);
}

// The dialogs that work with the application object are made only in a program that has one.
TEST_F(DynamicCreationTest, ADialogThatWorksWithTheApplicationIsNotMadeWithoutOne) {
    // Unlike the test above, no application object exists here; this precondition is what the null
    // results below rest on.
    ASSERT_EQ(os::AfxGetApp(), nullptr);
    for (const char* name : {"CControlCenterDlg", "CMalwareRemovedDlg", "CUpdateCheckDlg", "CRestorationFinishedDlg"}) {
        SCOPED_TRACE(name);
        const os::CRuntimeClass* record = os::CRuntimeClass::FromName(name);
        ASSERT_NE(record, nullptr);
        // Each of these four comes back null instead of a dialog.
        EXPECT_EQ(record->CreateObject(), nullptr);
    }
    const os::CRuntimeClass* reboot = os::CRuntimeClass::FromName("CRebootDlg");
    ASSERT_NE(reboot, nullptr);
    const std::unique_ptr<os::CWnd> alert(reboot->CreateObject());
    // The restart alert is made all the same, showing the null results are limited to those four.
    EXPECT_NE(dynamic_cast<tray::CRebootDlg*>(alert.get()), nullptr) << "it needs no application";
}

}  // namespace
