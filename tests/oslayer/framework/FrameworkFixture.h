#pragma once
// What the window framework's tests share: a machine with a resource library holding the dialog
// templates, the layer's manual clock, and a log that windows write what reaches them into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/Dialog.h"
#include "os/Resources.h"
#include "os/TestClock.h"
#include "support/TemporaryMachine.h"

namespace frameworktest {

// The dialog template the tests' dialogs are made from, and one the library does not hold.
constexpr os::UINT DIALOG_TEMPLATE = 107;
constexpr os::UINT MISSING_TEMPLATE = 108;

// What reached the tests' windows, in order.
using EventLog = std::vector<std::string>;

class FrameworkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        machine.createFile("drive_c/Program Files/Kwz/PanelShared.dll/dialogs/107.dialog",
                           "DIALOGEX 0, 0, 200, 120\n"
                           "STYLE WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
                           "CAPTION \"Alert\"\n"
                           "FONT 8, \"MS Shell Dlg\"\n");
        library = os::LoadLibraryW(L"C:\\Program Files\\Kwz\\PanelShared.dll");
        ASSERT_NE(library, nullptr);
        os::AfxSetResourceHandle(library);
        os::useManualClock(0);
    }

    void TearDown() override {
        os::useHostClock();
        os::AfxSetResourceHandle(nullptr);
        os::FreeLibrary(library);
    }

    testsupport::TemporaryMachine machine;
    os::HMODULE library = nullptr;
};

}  // namespace frameworktest
