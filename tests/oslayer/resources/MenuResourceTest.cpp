/*
 * Loads the menu script TRAY_MENU from a library folder through LoadMenuW and checks the menu
 * calls built on it: reading items by position or by command, the snapshot from describeMenu, the
 * default item, ModifyMenuW, EnableMenuItem, and what every call does once a menu is destroyed.
 * SetUp writes the script as menu 152, loads the library and then the menu, and keeps the first
 * popup as tray. Every test works on those handles. TearDown frees only the library; the
 * UniqueMenu member destroys the menu afterwards, unless a test has released it first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "os/Errors.h"
#include "os/WindowResources.h"
#include "support/TemporaryMachine.h"

namespace {

// The notification-area icon's menu as the tray program uses it: one popup with the commands, a
// separator, a grayed item and a popup of its own.
const char* const TRAY_MENU =
    "# the icon's menu\n"
    "POPUP \"Tray\"\n"
    "BEGIN\n"
    "    MENUITEM \"&Open\", 32774\n"
    "    MENUITEM SEPARATOR\n"
    "    MENUITEM \"Stop \"\"now\"\"\", 32773, GRAYED\n"
    "    POPUP \"More\", INACTIVE\n"
    "    BEGIN\n"
    "        MENUITEM \"Help\\tF1\", 32778, CHECKED\n"
    "    END\n"
    "    MENUITEM \"Exit\", 32772\n"
    "END\r\n"
    "POPUP \"Empty\"\n"
    "BEGIN\n"
    "END\n";

// All bits set. GetMenuItemID and GetMenuDefaultItem return it when there is no item, and
// SetMenuDefaultItem takes it to clear the default.
constexpr os::UINT NO_ITEM = 0xFFFFFFFF;

class MenuResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The script exercises the parser's quoting: a doubled quote inside a text gives one
        // quote, as Stop "now" reads back, and \t gives a tab, as in Help\tF1. The # comment line
        // and the CRLF after the first END are accepted as well.
        machine.createFile("drive_c/Kwz/PanelShared.dll/menus/152.menu", TRAY_MENU);
        library = os::LoadLibraryW(L"C:\\Kwz\\PanelShared.dll");
        ASSERT_NE(library, nullptr) << os::GetLastError();
        menu.reset(os::LoadMenuW(library, os::MAKEINTRESOURCEW(152)));
        ASSERT_TRUE(menu) << os::GetLastError();
        // tray is the first popup, Tray. It stays valid only as long as menu does, as the destroy
        // test shows.
        tray = os::GetSubMenu(menu.get(), 0);
        ASSERT_NE(tray, nullptr);
    }
    void TearDown() override { os::FreeLibrary(library); }

    // GetMenuStringW returns 0 both for an empty text and for a failure, so a zero with a nonzero
    // last error is shown as <failed N>. Callers clear the last error first; otherwise a stale
    // code would make an empty text look like a failure.
    std::wstring text(os::HMENU of, os::UINT item, os::UINT flags) {
        wchar_t buffer[64] = L"?";
        int length = os::GetMenuStringW(of, item, buffer, 64, flags);
        return length == 0 && os::GetLastError() != 0 ? L"<failed " + std::to_wstring(os::GetLastError()) + L">"
                                                       : std::wstring(buffer, static_cast<std::size_t>(length));
    }

    testsupport::TemporaryMachine machine;
    os::HMODULE library = nullptr;
    os::UniqueMenu menu;
    os::HMENU tray = nullptr;
};

TEST_F(MenuResourceTest, LoadedMenuGivesItsPopupsAndTheirItemsByPosition) {
    // The Empty popup has BEGIN and END with nothing between, so it counts zero items.
    EXPECT_EQ(os::GetMenuItemCount(menu.get()), 2);
    EXPECT_EQ(os::GetMenuItemCount(tray), 5);
    EXPECT_EQ(os::GetMenuItemCount(os::GetSubMenu(menu.get(), 1)), 0);
    struct Case {
        int position;
        os::UINT id;
        bool opensPopup;
    } cases[] = {
        {0, 32774, false}, {1, 0, false}, {2, 32773, false}, {3, NO_ITEM, true}, {4, 32772, false}, {5, NO_ITEM, false}, {-1, NO_ITEM, false},
    };
    // Position 1 is the separator, with id 0. Position 3 opens the More popup, and its id is
    // NO_ITEM. Position 5, one past the end, and -1 give NO_ITEM without a popup.
    for (const Case& c : cases) {
        EXPECT_EQ(os::GetMenuItemID(tray, c.position), c.id) << c.position;
        EXPECT_EQ(os::GetSubMenu(tray, c.position) != nullptr, c.opensPopup) << c.position;
    }
    os::SetLastError(0);
    EXPECT_EQ(text(tray, 2, os::MF_BYPOSITION), L"Stop \"now\"");
    // By command the popups are searched too, from the menu down.
    EXPECT_EQ(text(menu.get(), 32778, os::MF_BYCOMMAND), L"Help\tF1");
    // No menu holds 32779, so the lookup fails and the helper shows the last error.
    EXPECT_EQ(text(tray, 32779, os::MF_BYCOMMAND), L"<failed 1456>");
}

TEST_F(MenuResourceTest, TheSnapshotShowsTheWholeTreeWithItsStates) {
    os::MenuSnapshot shown;
    ASSERT_TRUE(os::describeMenu(menu.get(), shown));
    ASSERT_EQ(shown.items.size(), 2u);
    EXPECT_EQ(shown.items[0].text, L"Tray");
    EXPECT_EQ(shown.items[0].state, os::MF_POPUP);
    const auto& items = shown.items[0].popup;
    ASSERT_EQ(items.size(), 5u);
    // In the snapshot, popups carry MF_POPUP and id 0, and the separator has empty text. GRAYED
    // becomes MF_GRAYED, and INACTIVE, given for More, becomes MF_DISABLED.
    struct Expected {
        os::UINT id;
        const wchar_t* text;
        os::UINT state;
    } expected[] = {
        {32774, L"&Open", 0},
        {0, L"", os::MF_SEPARATOR},
        {32773, L"Stop \"now\"", os::MF_GRAYED},
        {0, L"More", os::MF_POPUP | os::MF_DISABLED},
        {32772, L"Exit", 0},
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].id, expected[i].id) << i;
        EXPECT_EQ(items[i].text, expected[i].text) << i;
        EXPECT_EQ(items[i].state, expected[i].state) << i;
    }
    // More's only item keeps CHECKED as MF_CHECKED.
    ASSERT_EQ(items[3].popup.size(), 1u);
    EXPECT_EQ(items[3].popup[0].id, 32778u);
    EXPECT_EQ(items[3].popup[0].state, os::MF_CHECKED);
}

// A FALSE second argument makes GetMenuDefaultItem return the command id, and TRUE the position.
// Setting a new default takes MF_DEFAULT off the old item, as the snapshot shows.
TEST_F(MenuResourceTest, OneItemIsTheDefaultNamedByPositionOrByCommand) {
    EXPECT_EQ(os::GetMenuDefaultItem(tray, os::FALSE, 0), NO_ITEM);
    ASSERT_TRUE(os::SetMenuDefaultItem(tray, 0, os::TRUE));
    EXPECT_EQ(os::GetMenuDefaultItem(tray, os::FALSE, 0), 32774u);
    EXPECT_EQ(os::GetMenuDefaultItem(tray, os::TRUE, 0), 0u);

    // By command, 32772 names Exit, which sits at position 4.
    ASSERT_TRUE(os::SetMenuDefaultItem(tray, 32772, os::FALSE));
    EXPECT_EQ(os::GetMenuDefaultItem(tray, os::TRUE, 0), 4u);
    os::MenuSnapshot shown;
    ASSERT_TRUE(os::describeMenu(tray, shown));
    EXPECT_EQ(shown.items[0].state & os::MF_DEFAULT, 0u);
    EXPECT_EQ(shown.items[4].state & os::MF_DEFAULT, os::MF_DEFAULT);

    // A grayed default item is not given unless asked for.
    ASSERT_TRUE(os::SetMenuDefaultItem(tray, 2, os::TRUE));
    EXPECT_EQ(os::GetMenuDefaultItem(tray, os::FALSE, 0), NO_ITEM);
    EXPECT_EQ(os::GetMenuDefaultItem(tray, os::FALSE, os::GMDI_USEDISABLED), 32773u);

    // NO_ITEM clears the default, so even GMDI_USEDISABLED finds none.
    ASSERT_TRUE(os::SetMenuDefaultItem(tray, NO_ITEM, os::FALSE));
    EXPECT_EQ(os::GetMenuDefaultItem(tray, os::FALSE, os::GMDI_USEDISABLED), NO_ITEM);
    os::SetLastError(0);
    // Position 9 lies past the five items.
    EXPECT_FALSE(os::SetMenuDefaultItem(tray, 9, os::TRUE));
    EXPECT_EQ(os::GetLastError(), os::ERROR_MENU_ITEM_NOT_FOUND);
}

TEST_F(MenuResourceTest, ModifyMenuReplacesTheTextsOfCommands) {
    ASSERT_TRUE(os::SetMenuDefaultItem(tray, 0, os::TRUE));
    ASSERT_TRUE(os::ModifyMenuW(tray, 32774, os::MF_BYCOMMAND | os::MF_STRING, 32774, L"Open the control centre"));
    // This call goes through the top-level menu, so the search by command reaches into the Tray
    // popup.
    ASSERT_TRUE(os::ModifyMenuW(menu.get(), 32773, os::MF_BYCOMMAND | os::MF_STRING, 32773, L"Stop protection"));
    os::SetLastError(0);
    EXPECT_EQ(text(tray, 0, os::MF_BYPOSITION), L"Open the control centre");
    EXPECT_EQ(text(tray, 32773, os::MF_BYCOMMAND), L"Stop protection");
    EXPECT_EQ(os::GetMenuItemID(tray, 0), 32774u);
    EXPECT_EQ(os::GetMenuItemID(tray, 2), 32773u);
    // The flags give the item's new state: no longer grayed, and no longer the default.
    EXPECT_EQ(os::GetMenuDefaultItem(tray, os::TRUE, os::GMDI_USEDISABLED), NO_ITEM);
    // EnableMenuItem returns the state before the change, so MF_ENABLED here proves the modify
    // dropped GRAYED.
    EXPECT_EQ(os::EnableMenuItem(tray, 32773, os::MF_BYCOMMAND | os::MF_ENABLED), static_cast<os::BOOL>(os::MF_ENABLED));

    // The text is cut to the buffer, or its length given without one.
    wchar_t small[5];
    // A buffer of 5 takes four characters and the terminator, so 4 is returned. A null buffer of
    // size 0 returns the whole length, 23 for Open the control centre.
    EXPECT_EQ(os::GetMenuStringW(tray, 0, small, 5, os::MF_BYPOSITION), 4);
    EXPECT_STREQ(small, L"Open");
    EXPECT_EQ(os::GetMenuStringW(tray, 0, nullptr, 0, os::MF_BYPOSITION), 23);

    os::SetLastError(0);
    EXPECT_FALSE(os::ModifyMenuW(tray, 40000, os::MF_BYCOMMAND | os::MF_STRING, 40000, L"x"));
    EXPECT_EQ(os::GetLastError(), os::ERROR_MENU_ITEM_NOT_FOUND);
    // Turning an item into a popup is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(os::ModifyMenuW(tray, 0, os::MF_BYPOSITION | os::MF_POPUP, 0, L"x"));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

TEST_F(MenuResourceTest, AnItemThatOpenedAPopupLosesItWhenModified) {
    os::HMENU more = os::GetSubMenu(tray, 3);
    ASSERT_NE(more, nullptr);
    // More, at position 3, becomes a plain command with id 40000. Its popup is destroyed, so the
    // saved handle more no longer names a menu.
    ASSERT_TRUE(os::ModifyMenuW(tray, 3, os::MF_BYPOSITION | os::MF_STRING, 40000, L"Help"));
    EXPECT_EQ(os::GetSubMenu(tray, 3), nullptr);
    EXPECT_EQ(os::GetMenuItemID(tray, 3), 40000u);
    os::SetLastError(0);
    EXPECT_EQ(os::GetMenuItemCount(more), -1);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_MENU_HANDLE);
}

TEST_F(MenuResourceTest, EnableMenuItemSetsTheStateAndGivesTheOneBefore) {
    // The cases run in order, and each expected value is the state the previous case left. 32773
    // starts GRAYED, is enabled, then disabled, and position 2, the same item, reads DISABLED.
    // More is DISABLED from INACTIVE, and 32778 is reached inside More. Items that do not exist
    // give -1.
    struct Case {
        os::UINT item;
        os::UINT flags;
        os::BOOL before;
    } cases[] = {
        {32773, os::MF_BYCOMMAND | os::MF_ENABLED, static_cast<os::BOOL>(os::MF_GRAYED)},
        {32773, os::MF_BYCOMMAND | os::MF_DISABLED, static_cast<os::BOOL>(os::MF_ENABLED)},
        {2, os::MF_BYPOSITION | os::MF_GRAYED, static_cast<os::BOOL>(os::MF_DISABLED)},
        {3, os::MF_BYPOSITION | os::MF_ENABLED, static_cast<os::BOOL>(os::MF_DISABLED)},
        {32778, os::MF_BYCOMMAND | os::MF_GRAYED, static_cast<os::BOOL>(os::MF_ENABLED)},
        {32779, os::MF_BYCOMMAND | os::MF_GRAYED, -1},
        {9, os::MF_BYPOSITION | os::MF_GRAYED, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(os::EnableMenuItem(tray, c.item, c.flags), c.before) << c.item;
    os::MenuSnapshot shown;
    ASSERT_TRUE(os::describeMenu(tray, shown));
    EXPECT_EQ(shown.items[2].state, os::MF_GRAYED);
    EXPECT_EQ(shown.items[3].popup[0].state, os::MF_CHECKED | os::MF_GRAYED);
}

TEST_F(MenuResourceTest, ADestroyedMenuAndItsPopupsAreRefused) {
    os::HMENU destroyed = menu.get();
    // release() comes first so the UniqueMenu does not destroy the menu a second time. Destroying
    // the top level takes its popups with it, so tray fails as well. Every call must set
    // ERROR_INVALID_MENU_HANDLE, including a second DestroyMenu.
    ASSERT_TRUE(os::DestroyMenu(menu.release()));
    os::MenuSnapshot shown;
    wchar_t buffer[8];
    struct Case {
        const char* call;
        std::function<bool()> fails;
    } cases[] = {
        {"GetMenuItemCount", [&] { return os::GetMenuItemCount(destroyed) == -1; }},
        {"GetMenuItemCount of its popup", [&] { return os::GetMenuItemCount(tray) == -1; }},
        {"GetSubMenu", [&] { return os::GetSubMenu(destroyed, 0) == nullptr; }},
        {"GetMenuItemID", [&] { return os::GetMenuItemID(tray, 0) == NO_ITEM; }},
        {"GetMenuStringW", [&] { return os::GetMenuStringW(tray, 0, buffer, 8, os::MF_BYPOSITION) == 0; }},
        {"ModifyMenuW", [&] { return !os::ModifyMenuW(tray, 0, os::MF_BYPOSITION, 1, L"x"); }},
        {"SetMenuDefaultItem", [&] { return !os::SetMenuDefaultItem(tray, 0, os::TRUE); }},
        {"GetMenuDefaultItem", [&] { return os::GetMenuDefaultItem(tray, os::FALSE, 0) == NO_ITEM; }},
        {"EnableMenuItem", [&] { return os::EnableMenuItem(tray, 0, os::MF_BYPOSITION) == -1; }},
        {"describeMenu", [&] { return !os::describeMenu(destroyed, shown); }},
        {"DestroyMenu", [&] { return !os::DestroyMenu(destroyed); }},
    };
    for (const Case& c : cases) {
        os::SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.call;
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_MENU_HANDLE) << c.call;
    }
}

TEST_F(MenuResourceTest, TheOwnerDestroysItsMenuWhenItGoes) {
    os::HMENU loaded = nullptr;
    {
        // A second LoadMenuW of the same resource gives a separate menu. When its owner leaves the
        // block only that menu is destroyed, and the fixture's menu still answers.
        os::UniqueMenu owner(os::LoadMenuW(library, os::MAKEINTRESOURCEW(152)));
        loaded = owner.get();
        EXPECT_NE(loaded, menu.get());
        EXPECT_EQ(os::GetMenuItemCount(loaded), 2);
    }
    EXPECT_EQ(os::GetMenuItemCount(loaded), -1);
    EXPECT_EQ(os::GetMenuItemCount(menu.get()), 2);
}

}  // namespace
