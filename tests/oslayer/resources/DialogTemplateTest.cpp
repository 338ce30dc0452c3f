/*
 * Tests dialog templates loaded from a library whose resources are text scripts in a folder on a
 * temporary machine. Each test writes a script as a `.dialog` file named by its id, then calls
 * LoadDialogTemplate and checks the caption, the styles, the geometry in dialog units and its
 * conversion to pixels. The fixture loads the library on the first load call and frees it in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <string>

#include "os/Errors.h"
#include "os/WindowResources.h"
#include "support/TemporaryMachine.h"

namespace {

class DialogTemplateTest : public ::testing::Test {
protected:
    // The library path C:\Kwz\PanelShared.dll maps to this folder on the machine, and its dialog
    // scripts go in the dialogs subfolder.
    void SetUp() override { machine.createFolder("drive_c/Kwz/PanelShared.dll/dialogs"); }
    void TearDown() override {
        if (library != nullptr) os::FreeLibrary(library);
    }

    // Dialog `id` of the library, written as `script` before the library is first loaded.
    bool load(int id, const std::string& script, os::DialogTemplate& dialog) {
        machine.createFile("drive_c/Kwz/PanelShared.dll/dialogs/" + std::to_string(id) + ".dialog", script);
        // The library is loaded on the first call only and reused for later ids. TearDown frees it
        // only if some load call set it.
        if (library == nullptr) library = os::LoadLibraryW(L"C:\\Kwz\\PanelShared.dll");
        // The id is cast to a 16-bit WORD, so ids must fit in 16 bits.
        return os::LoadDialogTemplate(library, os::MAKEINTRESOURCEW(static_cast<os::WORD>(id)), dialog);
    }

    testsupport::TemporaryMachine machine;
    os::HMODULE library = nullptr;
};

TEST_F(DialogTemplateTest, TheScriptGivesCaptionStylesSizeAndFont) {
    os::DialogTemplate dialog;
    ASSERT_TRUE(load(103,
                     "# the control centre\n"
                     "DIALOGEX 0, 0, 300, 180\n"
                     "STYLE DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | 0x00020000\n"
                     "EXSTYLE WS_EX_APPWINDOW\n"
                     "CAPTION \"Control \"\"centre\"\"\"\n"
                     "FONT 8, \"MS Shell Dlg\"\n",
                     dialog))
        << os::GetLastError();
    EXPECT_EQ(dialog.caption, L"Control \"centre\"");
    EXPECT_EQ(dialog.style, 0x80CA0840u);
    EXPECT_EQ(dialog.exStyle, 0x00040000u);
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.width, 300);
    EXPECT_EQ(dialog.height, 180);
    EXPECT_EQ(dialog.pixelWidth, 450);   // 300 * 6 / 4
    EXPECT_EQ(dialog.pixelHeight, 293);  // 180 * 13 / 8 = 292.5
    EXPECT_EQ(dialog.fontPointSize, 8);
    EXPECT_EQ(dialog.fontName, L"MS Shell Dlg");
}

TEST_F(DialogTemplateTest, DialogUnitsBecomePixelsThroughTheFontsBaseUnits) {
    struct Case {
        const char* script;
        int pixelX, pixelY, pixelWidth, pixelHeight;
        os::DWORD style;
    } cases[] = {
        // The system font (8 by 16) and the style a dialog has without STYLE.
        {"DIALOG 10, 20, 100, 50\n", 20, 40, 200, 100, 0x80880000},
        // A 9-point font: 6.75 by 14.625 rounded to 7 by 15; FONT adds DS_SETFONT.
        {"DIALOGEX 4, 8, 100, 40\nSTYLE WS_POPUP\nFONT 9, \"Tahoma\"\n", 7, 15, 175, 75, 0x80000040},
        {"DIALOGEX 0, 0, 1, 1\nFONT 8, \"MS Shell Dlg\"\nSTYLE 0\n", 0, 0, 2, 2, 0x00000040},
    };
    // The pre-increment gives the cases ids 201, 202 and 203, so each case has a file of its own.
    int id = 200;
    for (const Case& c : cases) {
        os::DialogTemplate dialog;
        ASSERT_TRUE(load(++id, c.script, dialog)) << c.script << os::GetLastError();
        EXPECT_EQ(dialog.pixelX, c.pixelX) << c.script;
        EXPECT_EQ(dialog.pixelY, c.pixelY) << c.script;
        EXPECT_EQ(dialog.pixelWidth, c.pixelWidth) << c.script;
        EXPECT_EQ(dialog.pixelHeight, c.pixelHeight) << c.script;
        EXPECT_EQ(dialog.style, c.style) << c.script;
    }
}

TEST_F(DialogTemplateTest, ARefusedTemplateLeavesTheCallersTemplateAsItWas) {
    os::DialogTemplate dialog;
    dialog.caption = L"before";
    // The last error is cleared so the check below sees only what this load sets.
    os::SetLastError(0);
    // The CONTROL line makes the script refused. The CAPTION before it must not reach `dialog`, so
    // a refused template changes nothing in the caller's copy.
    EXPECT_FALSE(load(300, "DIALOGEX 0, 0, 10, 10\nCAPTION \"after\"\nCONTROL \"\", 1\n", dialog));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_DATA);
    EXPECT_EQ(dialog.caption, L"before");
}

}  // namespace
