// What every kind of the user interface's resources shares: the codes for resources that are not
// there, and the refusal of files that do not follow their format.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "oslayer/resources/IconFiles.h"
#include "os/Errors.h"
#include "os/WindowResources.h"
#include "support/TemporaryMachine.h"

namespace {

// One kind of resource: the subfolder of a library folder that holds its files, their extension,
// and a loader that reduces the outcome to a bool, so that menus, dialogs and icons run through
// the same test loops.
struct Kind {
    const char* folder;
    const char* extension;
    // Loads resource `id` of the library; false when the call failed.
    std::function<bool(os::HMODULE, os::WORD)> load;
};

// The menu is owned by UniqueMenu, so a successful load is destroyed again as soon as the lambda
// returns; only whether the handle was non-null survives.
const Kind MENUS{"menus", ".menu", [](os::HMODULE library, os::WORD id) {
                     os::UniqueMenu menu(os::LoadMenuW(library, os::MAKEINTRESOURCEW(id)));
                     return static_cast<bool>(menu);
                 }};
// LoadDialogTemplate fills a local template and reports success as a BOOL, so comparing against
// FALSE turns any nonzero result into true.
const Kind DIALOGS{"dialogs", ".dialog", [](os::HMODULE library, os::WORD id) {
                       os::DialogTemplate dialog;
                       return os::LoadDialogTemplate(library, os::MAKEINTRESOURCEW(id), dialog) != os::FALSE;
                   }};
// Asks for a 16 by 16 icon. The HANDLE from LoadImageW is cast to HICON and owned by UniqueIcon,
// so the icon is destroyed when the lambda returns.
const Kind ICONS{"icons", ".ico", [](os::HMODULE library, os::WORD id) {
                     os::UniqueIcon icon(reinterpret_cast<os::HICON>(
                         os::LoadImageW(library, os::MAKEINTRESOURCEW(id), os::IMAGE_ICON, 16, 16, os::LR_DEFAULTSIZE)));
                     return static_cast<bool>(icon);
                 }};

class MalformedResourceTest : public ::testing::Test {
protected:
    // Bare.dll is a library folder with only a strings file and no resource subfolders, so asking
    // it for a menu, dialog or icon fails on the type. PanelShared.dll has all three subfolders
    // but they are empty, so every name is missing there until a test writes one.
    void SetUp() override {
        machine.createFile("drive_c/Kwz/Bare.dll/strings.txt", "1=text\n");
        machine.createFolder("drive_c/Kwz/PanelShared.dll/menus");
        machine.createFolder("drive_c/Kwz/PanelShared.dll/dialogs");
        machine.createFolder("drive_c/Kwz/PanelShared.dll/icons");
        bare = os::LoadLibraryW(L"C:\\Kwz\\Bare.dll");
        shared = os::LoadLibraryW(L"C:\\Kwz\\PanelShared.dll");
        ASSERT_NE(bare, nullptr);
        ASSERT_NE(shared, nullptr);
    }
    void TearDown() override {
        os::FreeLibrary(bare);
        os::FreeLibrary(shared);
    }

    // Writes `contents` as resource `id` of the shared library and loads it; the error code, 0 when
    // it loaded, and what the program's standard error received.
    os::DWORD loadWritten(const Kind& kind, os::WORD id, const std::string& contents, std::string& notice) {
        // The path is the folder followed by the id and the extension: MENUS with id 3 gives
        // drive_c/Kwz/PanelShared.dll/menus/3.menu, which the refusal notice names as
        // C:\Kwz\PanelShared.dll\menus\3.menu.
        machine.createFile(std::string("drive_c/Kwz/PanelShared.dll/") + kind.folder + "/" + std::to_string(id) +
                               kind.extension,
                           contents);
        // Clearing the last error means that a failing load which sets no code returns 0 rather
        // than a code left by an earlier call.
        os::SetLastError(0);
        ::testing::internal::CaptureStderr();
        // Standard error is captured only around the load, so the notice holds just what the
        // loader printed.
        bool loaded = kind.load(shared, id);
        notice = ::testing::internal::GetCapturedStderr();
        return loaded ? 0 : os::GetLastError();
    }

    testsupport::TemporaryMachine machine;
    os::HMODULE bare = nullptr;
    os::HMODULE shared = nullptr;
};

// Every case asks for id 152, which nothing in this fixture writes. The bare library therefore
// fails on the type, and the shared one, whose subfolders exist, fails on the name.
TEST_F(MalformedResourceTest, MissingTypesAndNamesGiveWindowsCodes) {
    struct Case {
        const char* what;
        const Kind& kind;
        bool bareLibrary;
        os::DWORD error;
    } cases[] = {
        {"menu of a library without menus", MENUS, true, os::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"missing menu", MENUS, false, os::ERROR_RESOURCE_NAME_NOT_FOUND},
        {"dialog of a library without dialogs", DIALOGS, true, os::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"missing dialog", DIALOGS, false, os::ERROR_RESOURCE_NAME_NOT_FOUND},
        {"icon of a library without icons", ICONS, true, os::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"missing icon", ICONS, false, os::ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        os::SetLastError(0);
        EXPECT_FALSE(c.kind.load(c.bareLibrary ? bare : shared, 152)) << c.what;
        EXPECT_EQ(os::GetLastError(), c.error) << c.what;
    }
    // Gone.dll is loaded and freed straight away, so its handle no longer names a library. Every
    // kind must then fail with ERROR_INVALID_HANDLE instead of a resource code.
    machine.createFolder("drive_c/Kwz/Gone.dll/menus");
    os::HMODULE gone = os::LoadLibraryW(L"C:\\Kwz\\Gone.dll");
    ASSERT_TRUE(os::FreeLibrary(gone));
    for (const Kind* kind : {&MENUS, &DIALOGS, &ICONS}) {
        os::SetLastError(0);
        EXPECT_FALSE(kind->load(gone, 152)) << kind->folder;
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE) << kind->folder;
    }
}

// Each script is written under a new id and must fail with ERROR_INVALID_DATA. The notice must
// name the file and the refused line, and contain a fragment of the reason.
TEST_F(MalformedResourceTest, ScriptsThatDoNotFollowTheirFormatAreRefusedWithTheLineAndWhy) {
    struct Case {
        const Kind& kind;
        const char* script;
        unsigned line;
        const char* why;
    } cases[] = {
        {MENUS, "MENUITEM \"Open\" 32774\n", 1, "MENUITEM needs a text, a comma and a command number"},
        {MENUS, "MENUITEM \"Open\", 70000\n", 1, "from 1 to 65535"},
        {MENUS, "MENUITEM \"Open\", 1, BOLD\n", 1, "options are GRAYED, INACTIVE and CHECKED"},
        {MENUS, "MENUITEM \"Open, 1\n", 1, "not closed"},
        {MENUS, "MENUITEM \"Op\\en\", 1\n", 1, "backslash"},
        {MENUS, "POPUP \"Tray\"\n\n  MENUITEM \"Open\", 1\n", 3, "followed by BEGIN"},
        {MENUS, "POPUP \"Tray\"\nBEGIN\n  MENUITEM \"Open\", 1\n", 2, "this BEGIN has no END"},
        {MENUS, "MENUITEM \"Open\", 1\nEND\n", 2, "END closes no BEGIN"},
        {MENUS, "MENUITEM \"Open\", 1 ; a comment\n", 1, "has no place"},
        {MENUS, "ACCELERATORS\n", 1, "MENUITEM, POPUP, BEGIN or END"},
        {DIALOGS, "CAPTION \"x\"\nDIALOGEX 0, 0, 10, 10\n", 1, "the first statement is DIALOGEX"},
        {DIALOGS, "DIALOGEX 0, 0, 10\n", 1, "x, y, width and height"},
        {DIALOGS, "DIALOGEX 0, 0, 10, 40000\n", 1, "x, y, width and height"},
        {DIALOGS, "DIALOGEX 0, 0, 10, 10\nSTYLE WS_POPUP | WS_NOSUCH\n", 2, "WS_NOSUCH"},
        {DIALOGS, "DIALOGEX 0, 0, 10, 10\nEXSTYLE WS_POPUP\n", 2, "WS_POPUP"},
        {DIALOGS, "DIALOGEX 0, 0, 10, 10\nCAPTION \"a\"\nCAPTION \"b\"\n", 3, "CAPTION is given twice"},
        {DIALOGS, "DIALOGEX 0, 0, 10, 10\nFONT 8\n", 2, "FONT needs"},
        {DIALOGS, "DIALOGEX 0, 0, 10, 10\nCONTROL \"\", 1\n", 2, "a statement is"},
    };
    os::WORD id = 0;
    for (const Case& c : cases) {
        std::string notice;
        // id is raised before use, so the eighteen cases take ids 1 to 18, each a new file.
        ++id;
        EXPECT_EQ(loadWritten(c.kind, id, c.script, notice), os::ERROR_INVALID_DATA) << c.script;
        const std::string file = std::string("C:\\Kwz\\PanelShared.dll\\") + c.kind.folder + "\\" + std::to_string(id) +
                                 c.kind.extension + ", line " + std::to_string(c.line) + " is refused: ";
        EXPECT_NE(notice.find(file), std::string::npos) << notice << " does not name " << file;
        EXPECT_NE(notice.find(c.why), std::string::npos) << notice;
    }
    // A dialog script with only a comment has no line to blame, so only the reason is checked. Id
    // 100 lies past the ids the cases used.
    std::string notice;
    EXPECT_EQ(loadWritten(DIALOGS, 100, "# nothing but a comment\n", notice), os::ERROR_INVALID_DATA);
    EXPECT_NE(notice.find("no DIALOGEX statement"), std::string::npos) << notice;
}

TEST_F(MalformedResourceTest, IconFilesThatAreNotIconsAreRefused) {
    // Built by the helpers from one bitmap image; it loads cleanly at the end of the test.
    const std::string good = testsupport::iconFile({{16, 32, testsupport::bitmapImage(16, 32)}});
    // Byte 4 of an ICO file is the low byte of its image count, after two reserved and two type
    // bytes. Byte 22 follows the 6-byte header and one 16-byte directory entry, where the only
    // image starts. Cut to 30 bytes, a file claiming two entries needs 6 + 2 × 16 = 38 bytes, so
    // it ends inside the second entry.
    std::string twoClaimed = good;
    twoClaimed[4] = 2;  // a second directory entry that is not there
    std::string notAnImage = good;
    notAnImage[22] = 1;  // the bitmap header's size
    // cases[2] starts as the 6-byte header of good and only gets its zero count after the array is
    // built.
    struct Case {
        std::string file;
        const char* why;
    } cases[] = {
        {"", "no ICO file"},
        {"GIF89a, not an icon", "no ICO file"},
        {good.substr(0, 6), "holds no image"},
        {twoClaimed.substr(0, 30), "ends inside its directory"},
        {good.substr(0, good.size() - 1), "image 1 of the ICO file lies outside the file"},
        {notAnImage, "neither a PNG image nor a bitmap"},
    };
    cases[2].file[4] = 0;  // a file of no images
    os::WORD id = 0;
    for (const Case& c : cases) {
        std::string notice;
        // ++id inside the call gives ids 1 to 6. The next statement reads the same id, so the
        // notice is matched against the file just written.
        EXPECT_EQ(loadWritten(ICONS, ++id, c.file, notice), os::ERROR_INVALID_DATA) << c.why;
        EXPECT_NE(notice.find("C:\\Kwz\\PanelShared.dll\\icons\\" + std::to_string(id) + ".ico is refused: "),
                  std::string::npos)
            << notice;
        EXPECT_NE(notice.find(c.why), std::string::npos) << notice;
    }
    std::string notice;
    // The undamaged file loads, returning 0, and prints nothing. This ties the refusals above to
    // the damage rather than to the helpers.
    EXPECT_EQ(loadWritten(ICONS, 100, good, notice), 0u);
    EXPECT_EQ(notice, "");
}

// Every proper prefix, from empty up to one byte short, must be refused. Each goes to its own id,
// size + 1, so no file is reused; the cast to WORD holds while the file is under 65535 bytes.
TEST_F(MalformedResourceTest, EveryCutOfARealIconFileIsRefused) {
    const std::string good = testsupport::iconFile({{1, 32, testsupport::bitmapImage(1, 32)}});
    for (std::size_t size = 0; size < good.size(); ++size) {
        std::string notice;
        EXPECT_EQ(loadWritten(ICONS, static_cast<os::WORD>(size + 1), good.substr(0, size), notice), os::ERROR_INVALID_DATA)
            << size;
    }
}

}  // namespace
