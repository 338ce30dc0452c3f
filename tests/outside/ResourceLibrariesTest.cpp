// The resource libraries the product ships (outside/resources), loaded through the layer as the tray
// program loads them: every message, string, icon, menu, dialog template, page file and button
// image that the tray program and its dialogs name is there, in English and in German, and every
// message takes the inserts its callers pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "os/ByteOrder.h"
#include "os/Errors.h"
#include "os/Resources.h"
#include "os/System.h"
#include "os/WindowResources.h"
#include "support/TemporaryMachine.h"
#include "utility/StringConversion.h"

namespace {

// Each message the program names, with the inserts its callers pass in order: "s" a text, "u" an
// unsigned number. The branding lines 0x7013B to 0x70144 are left out on purpose: a page shows
// them only when the library has them.
struct MessageRow {
    std::uint32_t id;
    const char* inserts;
};
// 0x7000F is given the number of the window its box stands over (1 or 2), which tells a person
// nothing: its text leaves the insert out, as a message may.
const MessageRow MESSAGES[] = {
    {0x70003, "us"}, {0x70004, ""}, {0x70005, ""}, {0x70006, ""}, {0x70007, ""}, {0x70008, "s"},
    {0x70009, "s"}, {0x7000E, ""}, {0x7000F, ""}, {0x70010, "s"}, {0x70011, ""}, {0x70012, "s"},
    {0x70013, ""}, {0x70014, ""}, {0x70015, ""}, {0x70016, "s"}, {0x70018, "s"}, {0x70019, ""},
    {0x7001A, ""}, {0x7001B, "u"}, {0x7001C, ""}, {0x7001D, "u"}, {0x7001E, ""}, {0x7001F, "u"},
    {0x70020, ""}, {0x70021, ""}, {0x70022, ""}, {0x70023, ""}, {0x70024, ""}, {0x70025, ""},
    {0x70026, ""}, {0x70027, ""}, {0x7002D, "s"}, {0x7002E, "s"}, {0x7002F, "s"}, {0x70030, ""},
    {0x70031, "ss"}, {0x70032, ""}, {0x70033, ""}, {0x70034, ""}, {0x70035, ""}, {0x70037, "ss"},
    {0x70038, ""}, {0x70039, "ss"}, {0x7003A, ""}, {0x7003B, "s"}, {0x7003F, ""}, {0x70040, "s"},
    {0x70045, "ss"}, {0x70046, "s"}, {0x70047, "ss"}, {0x70053, ""}, {0x70054, ""}, {0x70055, ""},
    {0x70056, "s"}, {0x70057, "s"}, {0x70058, ""}, {0x70059, "s"}, {0x7005A, ""}, {0x7005B, "s"},
    {0x7005C, ""}, {0x7005D, ""}, {0x7005E, ""}, {0x70062, ""}, {0x70063, ""}, {0x70064, "s"},
    {0x70065, ""}, {0x70066, ""}, {0x70067, ""}, {0x70068, "s"}, {0x70069, "s"}, {0x7006A, ""},
    {0x7006C, ""}, {0x7006D, ""}, {0x7006E, ""}, {0x7006F, ""}, {0x70070, ""}, {0x70071, "s"},
    {0x70072, ""}, {0x70073, ""}, {0x70074, ""}, {0x70078, ""}, {0x7007A, ""}, {0x7007C, ""},
    {0x7007D, ""}, {0x7007E, ""}, {0x7007F, ""}, {0x70080, ""}, {0x70081, ""}, {0x70082, ""},
    {0x70083, ""}, {0x70084, ""}, {0x70085, ""}, {0x70086, ""}, {0x70087, ""}, {0x70088, ""},
    {0x70089, ""}, {0x7008A, ""}, {0x7008B, ""}, {0x7008C, ""}, {0x7008D, ""}, {0x7008E, ""},
    {0x7008F, ""}, {0x70090, ""}, {0x70091, ""}, {0x70092, ""}, {0x70093, ""}, {0x70094, ""},
    {0x70095, ""}, {0x70096, ""}, {0x70097, ""}, {0x70098, ""}, {0x700A4, "s"}, {0x700A5, ""},
    {0x700A6, "ss"}, {0x700A7, "s"}, {0x700A8, "s"}, {0x700A9, "s"}, {0x700AA, "s"}, {0x700AB, "s"},
    {0x700AC, "s"}, {0x700AD, "s"}, {0x700AE, "s"}, {0x700AF, "s"}, {0x700B0, "s"}, {0x700B1, "s"},
    {0x700B2, "s"}, {0x700B3, "s"}, {0x700B4, "s"}, {0x700B5, "s"}, {0x700B6, "s"}, {0x700B7, "s"},
    {0x700B8, "s"}, {0x700B9, "s"}, {0x700BA, "s"}, {0x700BB, "s"}, {0x700BC, "s"}, {0x700BD, "s"},
    {0x700BE, "s"}, {0x700BF, "s"}, {0x700C0, "s"}, {0x700C1, "s"}, {0x700C2, "s"}, {0x700C3, "s"},
    {0x700C4, ""}, {0x700C5, "s"}, {0x700C6, ""}, {0x700CC, ""}, {0x700CD, "s"}, {0x700CE, ""},
    {0x700CF, ""}, {0x700D0, ""}, {0x700D1, ""}, {0x700D2, ""}, {0x700D3, ""}, {0x700D4, ""},
    {0x700D5, ""}, {0x700D7, ""}, {0x700D8, ""}, {0x700D9, ""}, {0x700DA, ""}, {0x700DB, ""},
    {0x700DC, ""}, {0x700DD, ""}, {0x700DE, ""}, {0x700DF, ""}, {0x700E0, ""}, {0x700E1, ""},
    {0x700E2, ""}, {0x700E3, ""}, {0x700E4, ""}, {0x700E5, ""}, {0x700E6, ""}, {0x700E7, ""},
    {0x700E9, ""}, {0x700EB, ""}, {0x700EC, ""}, {0x700ED, ""}, {0x700EE, ""}, {0x700EF, ""},
    {0x700F0, ""}, {0x700F1, "s"}, {0x700F2, ""}, {0x700F3, ""}, {0x700F4, ""}, {0x700F5, ""},
    {0x700F6, ""}, {0x700F7, ""}, {0x700F8, ""}, {0x700F9, ""}, {0x700FC, ""}, {0x700FD, ""},
    {0x700FE, ""}, {0x700FF, ""}, {0x70100, ""}, {0x70101, ""}, {0x70102, ""}, {0x70103, "s"},
    {0x70105, ""}, {0x70106, ""}, {0x70107, ""}, {0x70108, ""}, {0x70109, ""}, {0x7010A, ""},
    {0x7010B, ""}, {0x7010C, ""}, {0x7010D, ""}, {0x7010F, ""}, {0x70110, ""}, {0x70111, ""},
    {0x70112, ""}, {0x70115, ""}, {0x70116, ""}, {0x70117, ""}, {0x70118, ""}, {0x70119, "u"},
    {0x7011A, ""}, {0x7011B, "s"}, {0x7011C, "s"}, {0x7011D, "s"}, {0x7011E, ""}, {0x7011F, ""},
    {0x70121, "s"}, {0x70122, "s"}, {0x70123, "s"}, {0x70124, "s"}, {0x70125, "s"}, {0x7012A, ""},
    {0x7012B, ""}, {0x7012C, ""}, {0x70130, ""}, {0x70131, ""}, {0x70132, ""}, {0x70133, ""},
    {0x70134, ""}, {0x70135, ""}, {0x70136, ""}, {0x70137, ""}, {0x70138, ""}, {0x70139, ""},
    {0x7013A, "s"}, {0x70145, ""}, {0x70146, ""}, {0x70148, "s"}, {0x7014A, "s"}, {0x7014B, "s"},
    {0x7014C, "s"}, {0x7014D, ""}, {0x7014E, ""}, {0x7014F, ""}, {0x70150, ""}, {0x70151, ""},
    {0x70152, ""}, {0x70153, ""}, {0x70155, ""}, {0x70156, ""}, {0x70157, ""}, {0x70158, ""},
    {0x70159, ""}, {0x7015A, ""}, {0x7015B, ""}, {0x7015C, ""}, {0x7015D, ""}, {0x7015E, ""},
    {0x70161, ""}, {0x70162, ""}, {0x70163, ""}, {0x70164, ""}, {0x70165, ""}, {0x70168, "s"},
    {0x7016D, ""}, {0x7016E, ""}, {0x7016F, ""}, {0x70170, ""}, {0x70171, ""}, {0x70172, ""},
    {0x70173, ""}, {0x70174, ""}, {0x70175, ""}, {0x70176, ""}, {0x70177, ""}, {0x70178, ""},
    {0x70179, ""}, {0x7017A, ""}, {0x7017B, ""}, {0x7017C, ""}, {0x70180, ""}, {0x70181, ""},
    // Shown, followed by the identifier, while no message library is loaded.
    {0xC0000003, ""},
};

// The languages the product ships: folder and the language its message table is written in.
struct Language {
    const char* code;
    os::DWORD languageId;
};
const Language LANGUAGES[] = {{"EN_US", 0x0409}, {"DE_DE", 0x0407}};

// The dialog templates with the client sizes their dialogs give themselves, in pixels. The
// templates keep dialog units, so a size may come out one pixel off.
struct DialogRow {
    int id, width, height;
};
const DialogRow DIALOGS[] = {
    {103, 668, 431}, {104, 320, 110}, {105, 360, 200}, {107, 360, 200}, {108, 400, 260}, {109, 360, 200},
    {110, 400, 260}, {111, 400, 260}, {114, 360, 200}, {115, 360, 200}, {116, 360, 200}, {117, 360, 200},
    {118, 360, 200}, {119, 420, 230}, {419, 360, 200}, {420, 360, 200},
};

// Icons: protection on and off, then the activity and attention animations the reportable-event
// configuration names by their first frame and count.
const int ICONS[] = {150, 151, 301, 302, 303, 304, 305, 306, 307, 308, 311, 312, 313, 314};

// The pictures the pages and their markup name bare, so they come from the shared library.
const char* const PAGE_FILES[] = {
    "panel.css",      "panel.js",       "status_0.png",        "status_1.png",          "status_2.png",
    "status_3.png",   "status_4.png",   "status_on.gif",       "status_off.gif",
    // A report's closed section, and the open one the page's Toggle script shows it as.
    "plus.gif",       "minus.gif",
    "arrow1.png",     "arrow1_f2.png",  "arrow2.png",          "arrow2_f2.png",         "i.png",
    "sort_arrow_up.gif", "sort_arrow_down.gif", "mark.png",
    // The activity rows' marks, which the reportable events' configuration names by the row's kind.
    "activity_threat.png", "activity_removed.png", "activity_update.png",
};

// The button and tab images of the skin library: each with its hover or current form, and each at
// twice its size for sharp screens.
const char* const SKIN_IMAGES[] = {
    "b_add",          "b_allow",        "b_cancel",        "b_close",         "b_continue",      "b_del_perm",
    "b_ok",           "b_quarantine",   "b_refresh",       "b_remove_all",    "b_remove_list",   "b_restart",
    "b_restart_later", "b_restore",     "b_save",          "b_shutdown",      "b_start",         "b_stop",
    "b_stop_process", "b_submit",       "b_update1",       "b_updates",       "adv_options",     "adv_quarantined",
    "adv_allowed",    "adv_monitored",  "adv_activity",
};
const char* const NAV_TABS[] = {"nav_status", "nav_settings", "nav_advanced"};
// The unlabelled pictures the program takes from the skin library like its buttons.
const char* const SKIN_PICTURES[] = {"delete"};

std::wstring wide(const std::string& text) { return vq::utf8ToWide(text); }

// A host path in Windows form on drive Z:.
std::wstring onDriveZ(const std::string& hostPath) {
    std::wstring path = L"Z:" + wide(hostPath);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// A loaded library, freed when the test is done with it.
class Library {
public:
    explicit Library(const std::string& relative) {
        const std::wstring path = onDriveZ(std::string(KWZ_OUTSIDE_RESOURCES) + "/" + relative);
        module_ = os::LoadLibraryExW(path.c_str(), nullptr, os::LOAD_LIBRARY_AS_DATAFILE);
        EXPECT_NE(module_, nullptr) << relative << ": error " << os::GetLastError();
    }
    ~Library() {
        if (module_ != nullptr) os::FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    os::HMODULE get() const { return module_; }

private:
    os::HMODULE module_ = nullptr;
};

// The message as the library holds it, inserts unfilled; empty with `error` set when it fails.
std::wstring rawMessage(os::HMODULE library, std::uint32_t id, os::DWORD languageId, os::DWORD& error) {
    wchar_t buffer[4096];
    const os::DWORD length =
        os::FormatMessageW(os::FORMAT_MESSAGE_FROM_HMODULE | os::FORMAT_MESSAGE_IGNORE_INSERTS, library, id,
                           languageId, buffer, 4096, os::FormatMessageArguments{});
    error = length == 0 ? os::GetLastError() : 0;
    return std::wstring(buffer, length);
}

// The inserts a message text asks for, as "s" and "u" in the order of their numbers; a number that
// is missing in between shows as "?".
std::string insertKinds(const std::wstring& text) {
    std::map<int, char> kinds;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'%') continue;
        if (text[i + 1] < L'1' || text[i + 1] > L'9') {
            ++i;  // an escape such as "%%" or "%n"
            continue;
        }
        int number = text[i + 1] - L'0';
        std::size_t next = i + 2;
        if (next < text.size() && text[next] >= L'0' && text[next] <= L'9') number = number * 10 + (text[next++] - L'0');
        char kind = 's';
        if (next < text.size() && text[next] == L'!') {
            const std::size_t close = text.find(L'!', next + 1);
            const std::wstring type = text.substr(next + 1, close - next - 1);
            kind = type == L"s" || type == L"ws" ? 's' : 'u';
        }
        kinds[number] = kind;
        i = next - 1;
    }
    std::string out;
    for (int number = 1; !kinds.empty() && number <= kinds.rbegin()->first; ++number)
        out += kinds.count(number) != 0 ? kinds[number] : '?';
    return out;
}

class ResourceLibrariesTest : public ::testing::TestWithParam<Language> {
protected:
    testsupport::TemporaryMachine machine;
};

INSTANTIATE_TEST_SUITE_P(Languages, ResourceLibrariesTest, ::testing::ValuesIn(LANGUAGES),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.code); });

TEST_P(ResourceLibrariesTest, EveryMessageIsThereAndTakesTheInsertsItsCallersPass) {
    const Language language = GetParam();
    Library texts(std::string(language.code) + "/PanelTexts.dll");
    ASSERT_NE(texts.get(), nullptr);
    for (const MessageRow& row : MESSAGES) {
        SCOPED_TRACE(::testing::Message() << std::hex << "message 0x" << row.id);
        os::DWORD error = 0;
        const std::wstring raw = rawMessage(texts.get(), row.id, language.languageId, error);
        ASSERT_EQ(error, 0u);
        EXPECT_FALSE(raw.empty());
        EXPECT_EQ(insertKinds(raw), row.inserts);

        // Filled as its callers fill it, every insert lands in the text and none is left over.
        std::vector<std::wstring> values;
        std::vector<os::DWORD_PTR> arguments;
        bool isText[4] = {};
        for (std::size_t i = 0; row.inserts[i] != '\0'; ++i) {
            isText[i] = row.inserts[i] == 's';
            values.push_back(isText[i] ? L"\u00ABinsert" + std::to_wstring(i + 1) + L"\u00BB" : std::to_wstring(4711 + i));
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            arguments.push_back(isText[i] ? reinterpret_cast<os::DWORD_PTR>(values[i].c_str()) : 4711 + i);
        wchar_t buffer[4096];
        os::FormatMessageArguments given;
        given.array = arguments.data();
        given.count = static_cast<os::DWORD>(arguments.size());
        given.isText = isText;
        const os::DWORD length =
            os::FormatMessageW(os::FORMAT_MESSAGE_FROM_HMODULE | os::FORMAT_MESSAGE_ARGUMENT_ARRAY, texts.get(), row.id,
                               language.languageId, buffer, 4096, given);
        ASSERT_NE(length, 0u) << os::GetLastError();
        const std::wstring filled(buffer, length);
        for (const std::wstring& value : values) EXPECT_NE(filled.find(value), std::wstring::npos) << vq::wideToUtf8(filled);
    }
}

TEST_P(ResourceLibrariesTest, TheSkinLibraryHasEveryButtonTabAndPictureAsPngAtOneAndTwiceItsSize) {
    Library skin(std::string(GetParam().code) + "/PanelSkin.dll");
    ASSERT_NE(skin.get(), nullptr);
    auto pngSize = [&](const std::string& name, std::uint32_t& width, std::uint32_t& height) {
        os::HRSRC found = os::FindResourceW(skin.get(), wide(name).c_str(), os::RT_HTML);
        ASSERT_NE(found, nullptr) << name << ": error " << os::GetLastError();
        const auto* bytes = static_cast<const unsigned char*>(os::LockResource(os::LoadResource(skin.get(), found)));
        ASSERT_GE(os::SizeofResource(skin.get(), found), 24u) << name;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 1, 3), "PNG") << name;
        width = static_cast<std::uint32_t>(os::loadBigEndian(bytes + 16, 4));   // IHDR's width and height
        height = static_cast<std::uint32_t>(os::loadBigEndian(bytes + 20, 4));
    };
    auto checkForms = [&](const std::string& base, std::vector<std::string> suffixes, std::uint32_t leastHeight) {
        for (const std::string& suffix : suffixes) {
            std::uint32_t width = 0, height = 0, sharpWidth = 0, sharpHeight = 0;
            pngSize(base + suffix + ".png", width, height);
            pngSize(base + suffix + "@2x.png", sharpWidth, sharpHeight);
            EXPECT_GE(height, leastHeight) << base << suffix;
            EXPECT_EQ(sharpWidth, 2 * width) << base << suffix;
            EXPECT_EQ(sharpHeight, 2 * height) << base << suffix;
        }
    };
    for (const char* image : SKIN_IMAGES) checkForms(image, {"", "_f2"}, 24);
    for (const char* tab : NAV_TABS) checkForms(tab, {"", "_f2", "_f3"}, 24);
    for (const char* picture : SKIN_PICTURES) checkForms(picture, {"", "_f2"}, 16);
}

TEST_P(ResourceLibrariesTest, TheHelpFileIsAPageInItsLanguage) {
    const std::string code = GetParam().code;
    std::ifstream file(std::string(KWZ_OUTSIDE_RESOURCES) + "/" + code + "/KWZTPN.chm");
    ASSERT_TRUE(file.is_open()) << code;
    const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    const std::string tag = code == "DE_DE" ? "<html lang=\"de\">" : "<html lang=\"en\">";
    EXPECT_NE(page.find(tag), std::string::npos);
}

TEST(SharedResourceLibraryTest, TheStringsTheProgramNamesAreThere) {
    testsupport::TemporaryMachine machine;
    Library shared("PanelShared.dll");
    ASSERT_NE(shared.get(), nullptr);
    const std::pair<os::UINT, const wchar_t*> strings[] = {
        {169, L"KWZ TPN"}, {170, L"KWZ Threat Research"}, {171, L"KWZ TPN Agent"}};
    for (const auto& [id, text] : strings) {
        wchar_t buffer[128] = L"";
        EXPECT_GT(os::LoadStringW(shared.get(), id, buffer, 128), 0) << id;
        EXPECT_STREQ(buffer, text);
    }
}

TEST(SharedResourceLibraryTest, EveryIconHasItsSmallAndLargeImageAndTheStatesDifferAtSixteenPixels) {
    testsupport::TemporaryMachine machine;
    Library shared("PanelShared.dll");
    ASSERT_NE(shared.get(), nullptr);
    std::map<int, std::vector<os::BYTE>> small;
    for (int id : ICONS) {
        for (int size : {16, 32}) {
            os::UniqueIcon icon(reinterpret_cast<os::HICON>(os::LoadImageW(
                shared.get(), os::MAKEINTRESOURCEW(static_cast<os::WORD>(id)), os::IMAGE_ICON, size, size, os::LR_DEFAULTSIZE)));
            ASSERT_TRUE(icon) << id << " at " << size << ": error " << os::GetLastError();
            os::IconSnapshot snapshot;
            ASSERT_TRUE(os::describeIcon(icon.get(), snapshot));
            EXPECT_EQ(snapshot.imageWidth, size) << id;
            EXPECT_EQ(snapshot.imageHeight, size) << id;
            if (size == 16) small[id] = snapshot.bytes;
        }
    }
    // Protection on, off, active and in need of attention look different, and so does each frame
    // of an animation from the next.
    const int distinct[] = {150, 151, 301, 302, 303, 304, 305, 306, 307, 308, 311, 312, 313, 314};
    for (int a : distinct) {
        for (int b : distinct) {
            if (a < b) {
                EXPECT_NE(small[a], small[b]) << a << " and " << b;
            }
        }
    }
}

TEST(SharedResourceLibraryTest, TheIconMenuOffersItsFourCommandsWithTheFirstAsDefault) {
    testsupport::TemporaryMachine machine;
    Library shared("PanelShared.dll");
    ASSERT_NE(shared.get(), nullptr);
    os::UniqueMenu menu(os::LoadMenuW(shared.get(), os::MAKEINTRESOURCEW(152)));
    ASSERT_TRUE(menu) << os::GetLastError();
    os::HMENU popup = os::GetSubMenu(menu.get(), 0);
    ASSERT_NE(popup, nullptr);
    const os::UINT expected[] = {32774, 32773, 0, 32778, 32772};  // open, help, separator, stop, exit
    ASSERT_EQ(os::GetMenuItemCount(popup), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(os::GetMenuItemID(popup, i), expected[i]) << i;
}

TEST(SharedResourceLibraryTest, EveryDialogTemplateIsThereAtItsDialogsSize) {
    testsupport::TemporaryMachine machine;
    Library shared("PanelShared.dll");
    ASSERT_NE(shared.get(), nullptr);
    for (const DialogRow& row : DIALOGS) {
        os::DialogTemplate dialog;
        ASSERT_TRUE(os::LoadDialogTemplate(shared.get(), os::MAKEINTRESOURCEW(static_cast<os::WORD>(row.id)), dialog))
            << row.id << ": error " << os::GetLastError();
        EXPECT_NEAR(dialog.pixelWidth, row.width, 1) << row.id;
        EXPECT_NEAR(dialog.pixelHeight, row.height, 1) << row.id;
        EXPECT_FALSE(dialog.caption.empty()) << row.id;
    }
}

TEST(SharedResourceLibraryTest, TheStyleSheetScriptAndPicturesPagesNameAreThere) {
    testsupport::TemporaryMachine machine;
    Library shared("PanelShared.dll");
    ASSERT_NE(shared.get(), nullptr);
    for (const char* name : PAGE_FILES) {
        os::HRSRC found = os::FindResourceW(shared.get(), wide(name).c_str(), os::RT_HTML);
        ASSERT_NE(found, nullptr) << name << ": error " << os::GetLastError();
        EXPECT_GT(os::SizeofResource(shared.get(), found), 0u) << name;
    }
    // The functions the generated markup calls.
    os::HRSRC script = os::FindResourceW(shared.get(), L"panel.js", os::RT_HTML);
    ASSERT_NE(script, nullptr);
    const std::string text(static_cast<const char*>(os::LockResource(os::LoadResource(shared.get(), script))),
                           os::SizeofResource(shared.get(), script));
    for (const char* function : {"MM_swapImage(", "MM_swapImgRestore(", "MM_selectRow(", "MM_resetSelectRow(", "Toggle("})
        EXPECT_NE(text.find(std::string("function ") + function), std::string::npos) << function;
}

TEST(LanguageListTest, NamesEachShippedLanguageWithItsLabelInBothLanguages) {
    testsupport::TemporaryMachine machine;
    std::ifstream file(std::string(KWZ_OUTSIDE_RESOURCES) + "/LanguageSupport.xml");
    ASSERT_TRUE(file.is_open());
    const std::string list((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::regex entry("<ls:code>([A-Z_]+)</ls:code><ls:labelId>([0-9]+)</ls:labelId>");
    std::map<std::string, std::uint32_t> labels;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), entry); it != std::sregex_iterator(); ++it)
        labels[(*it)[1]] = static_cast<std::uint32_t>(std::stoul((*it)[2]));
    // The label messages the built-in language table gives the same languages.
    const std::map<std::string, std::uint32_t> expected = {{"DE_DE", 0x7016F}, {"EN_US", 0x70170}};
    EXPECT_EQ(labels, expected);
    for (const Language& language : LANGUAGES) {
        Library texts(std::string(language.code) + "/PanelTexts.dll");
        for (const auto& [code, id] : labels) {
            os::DWORD error = 0;
            EXPECT_FALSE(rawMessage(texts.get(), id, language.languageId, error).empty()) << code << " in " << language.code;
        }
    }
}

}  // namespace
