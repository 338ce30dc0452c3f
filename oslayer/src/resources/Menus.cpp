// Menus: loaded from a library's menu scripts into the process's menu table, read and changed
// through their handles.
#include <algorithm>
#include <utility>

#include "os/Errors.h"
#include "resources/MenuScript.h"
#include "resources/MenuTable.h"
#include "resources/ResourceLibrary.h"

namespace os::detail {

namespace {

// Menu handles are numbers of their own, above the layer's other handles' small values; a number
// is never given twice in a process, so a destroyed menu's handle never names another menu.
constexpr std::uintptr_t MENU_HANDLE_BASE = 0x00A00000;
// Returned by GetMenuItemID and GetMenuDefaultItem when there is no item to name.
constexpr UINT NO_ITEM = 0xFFFFFFFF;
constexpr UINT ENABLE_STATES = MF_GRAYED | MF_DISABLED;
// The states an item keeps from the flags of ModifyMenuW; as in Windows, the default mark is not
// one of them, so a rewritten item is no longer the default.
constexpr UINT MODIFY_STATES = MF_GRAYED | MF_DISABLED | MF_CHECKED;

}  // namespace

// Created on first use and never deleted.
MenuTable& MenuTable::instance() {
    static auto* table = new MenuTable;  // outlives statics whose destructors may still destroy menus
    return *table;
}

HMENU MenuTable::create(const MenuSnapshot& items) {
    PlainLock guard(lock_);
    return add(items.items);
}

// The caller holds the lock. Popups are added before their parent, so they get smaller serials: a
// new menu with one popup gets popup 0x00A00001 and parent 0x00A00002 when the table is fresh.
HMENU MenuTable::add(const std::vector<MenuItemSnapshot>& items) {
    Menu menu;
    for (const MenuItemSnapshot& written : items) {
        Item item{written.id, written.text, written.state, nullptr};
        if ((written.state & MF_POPUP) != 0) item.popup = add(written.popup);
        menu.items.push_back(std::move(item));
    }
    // Pre-increment, so the first handle is the base plus 1.
    HMENU handle = reinterpret_cast<HMENU>(MENU_HANDLE_BASE + ++lastSerial_);
    menus_.emplace(handle, std::move(menu));
    return handle;
}

MenuTable::Menu* MenuTable::find(HMENU menu) {
    auto found = menus_.find(menu);
    if (found == menus_.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return &found->second;
}

// Depth first, in item order: each item is tested before its popup is searched, and the first
// match wins. With items [popup P holding command 5, command 5], the item found is the one in P.
// Popup and separator items never match a command.
bool MenuTable::findCommand(Menu& menu, UINT command, Found& found) {
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const Item& item = menu.items[i];
        if (item.popup == nullptr && (item.state & MF_SEPARATOR) == 0 && item.id == command) {
            found = {&menu, i};
            return true;
        }
        if (item.popup != nullptr) {
            auto popup = menus_.find(item.popup);
            // A popup handle no longer in the table is skipped.
            if (popup != menus_.end() && findCommand(popup->second, command, found)) return true;
        }
    }
    return false;
}

// On a bad handle, find sets 1401; 1456 is set only for a valid menu that lacks the item.
bool MenuTable::findItem(HMENU handle, UINT item, UINT flags, Found& found) {
    Menu* menu = find(handle);
    if (menu == nullptr) return false;
    bool there = (flags & MF_BYPOSITION) != 0 ? item < menu->items.size() : findCommand(*menu, item, found);
    if (!there) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return false;
    }
    if ((flags & MF_BYPOSITION) != 0) found = {menu, item};
    return true;
}

// The entry is moved out and erased before its popups are destroyed, so each popup is erased once.
// A handle already gone is ignored.
void MenuTable::destroyTree(HMENU handle) {
    auto found = menus_.find(handle);
    if (found == menus_.end()) return;
    Menu menu = std::move(found->second);
    menus_.erase(found);
    for (const Item& item : menu.items)
        if (item.popup != nullptr) destroyTree(item.popup);
}

// Returns null both for an item without a popup and for a bad position; only a bad handle sets a
// last error.
HMENU MenuTable::subMenu(HMENU handle, int position) {
    PlainLock guard(lock_);
    Menu* menu = find(handle);
    if (menu == nullptr || position < 0 || static_cast<std::size_t>(position) >= menu->items.size()) return nullptr;
    return menu->items[static_cast<std::size_t>(position)].popup;
}

UINT MenuTable::itemId(HMENU handle, int position) {
    PlainLock guard(lock_);
    Menu* menu = find(handle);
    if (menu == nullptr || position < 0 || static_cast<std::size_t>(position) >= menu->items.size()) return NO_ITEM;
    const Item& item = menu->items[static_cast<std::size_t>(position)];
    // A popup item gives NO_ITEM; a separator gives whatever id it stores.
    return item.popup != nullptr ? NO_ITEM : item.id;
}

int MenuTable::itemCount(HMENU handle) {
    PlainLock guard(lock_);
    Menu* menu = find(handle);
    return menu == nullptr ? -1 : static_cast<int>(menu->items.size());
}

// Only MF_BYPOSITION may be in the flags. With a null buffer or zero count, the text's length is
// returned without copying.
int MenuTable::itemText(HMENU handle, UINT item, LPWSTR buffer, int maxCount, UINT flags) {
    if ((flags & ~MF_BYPOSITION) != 0 || maxCount < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    PlainLock guard(lock_);
    Found found{};
    if (!findItem(handle, item, flags, found)) return 0;
    const std::wstring& text = found.menu->items[found.position].text;
    if (buffer == nullptr || maxCount == 0) return static_cast<int>(text.size());
    // Room is left for the terminator: with text "Open" and maxCount 3, "Op" is copied and 2 is
    // returned.
    std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(maxCount) - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = L'\0';
    return static_cast<int>(count);
}

BOOL MenuTable::modify(HMENU handle, UINT item, UINT flags, UINT_PTR newId, LPCWSTR newItem) {
    const bool separator = (flags & MF_SEPARATOR) != 0;
    // Accepted flags are MF_BYPOSITION, MF_SEPARATOR and the kept states. A text is needed unless
    // the item becomes a separator, and the new id must fit 16 bits.
    if ((flags & ~(MF_BYPOSITION | MF_SEPARATOR | MODIFY_STATES)) != 0 || (!separator && newItem == nullptr) ||
        newId > 0xFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PlainLock guard(lock_);
    Found found{};
    if (!findItem(handle, item, flags, found)) return FALSE;
    Item& changed = found.menu->items[found.position];
    // A popup item loses its whole popup tree. The handle is cleared from the item before the tree
    // is destroyed, so the item never names a destroyed menu.
    if (changed.popup != nullptr) destroyTree(std::exchange(changed.popup, nullptr));
    changed.id = static_cast<UINT>(newId);
    changed.text = separator ? std::wstring() : std::wstring(newItem);
    // The stored state never holds MF_POPUP or MF_BYPOSITION, so GetSubMenu returns null for a
    // rewritten item.
    changed.state = (flags & MODIFY_STATES) | (separator ? MF_SEPARATOR : 0);
    return TRUE;
}

// By command, only this menu's own non-popup items are searched, unlike findItem. NO_ITEM leaves
// `chosen` past the end, which clears the default mark from every item.
BOOL MenuTable::setDefault(HMENU handle, UINT item, UINT byPosition) {
    PlainLock guard(lock_);
    Menu* menu = find(handle);
    if (menu == nullptr) return FALSE;
    std::size_t chosen = menu->items.size();
    if (item != NO_ITEM) {
        auto isItem = [&](std::size_t i) {
            const Item& candidate = menu->items[i];
            return byPosition != 0 ? i == item : candidate.popup == nullptr && candidate.id == item;
        };
        for (chosen = 0; chosen < menu->items.size() && !isItem(chosen); ++chosen) {
        }
        if (chosen == menu->items.size()) {
            SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
            return FALSE;
        }
    }
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        UINT& state = menu->items[i].state;
        // At most one item carries MF_DEFAULT afterwards.
        state = i == chosen ? state | MF_DEFAULT : state & ~MF_DEFAULT;
    }
    return TRUE;
}

// Takes the first default item. If it is grayed or disabled and GMDI_USEDISABLED is not given, the
// result is NO_ITEM. With GMDI_GOINTOPOPUPS, a default that opens a popup leads into that popup,
// and the search repeats there. The position or id is taken from the innermost menu reached, and a
// popup without a default gives NO_ITEM.
UINT MenuTable::getDefault(HMENU handle, UINT byPosition, UINT flags) {
    PlainLock guard(lock_);
    Menu* menu = find(handle);
    while (menu != nullptr) {
        auto item = std::find_if(menu->items.begin(), menu->items.end(),
                                 [](const Item& i) { return (i.state & MF_DEFAULT) != 0; });
        if (item == menu->items.end()) return NO_ITEM;
        if ((item->state & ENABLE_STATES) != 0 && (flags & GMDI_USEDISABLED) == 0) return NO_ITEM;
        if (item->popup == nullptr || (flags & GMDI_GOINTOPOPUPS) == 0)
            return byPosition != 0 ? static_cast<UINT>(item - menu->items.begin()) : item->id;
        menu = find(item->popup);
    }
    return NO_ITEM;
}

// Returns the item's previous MF_GRAYED and MF_DISABLED bits, or -1. For example, a grayed item
// given MF_ENABLED (0) returns MF_GRAYED and is enabled. The flags go on to findItem, so
// MF_BYPOSITION selects by position.
BOOL MenuTable::enable(HMENU handle, UINT item, UINT enable) {
    if ((enable & ~(MF_BYPOSITION | ENABLE_STATES)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    PlainLock guard(lock_);
    Found found{};
    if (!findItem(handle, item, enable, found)) return -1;
    UINT& state = found.menu->items[found.position].state;
    const UINT before = state & ENABLE_STATES;
    state = (state & ~ENABLE_STATES) | (enable & ENABLE_STATES);
    return static_cast<BOOL>(before);
}

// The whole tree goes, popups included. Because serials are never reused, later calls with this
// handle fail with 1401.
BOOL MenuTable::destroy(HMENU handle) {
    PlainLock guard(lock_);
    if (find(handle) == nullptr) return FALSE;
    destroyTree(handle);
    return TRUE;
}

// Copies recursively; a popup handle missing from the table gives an empty popup list.
void MenuTable::describeItems(const Menu& menu, std::vector<MenuItemSnapshot>& out) {
    for (const Item& item : menu.items) {
        MenuItemSnapshot shown{item.id, item.text, item.state, {}};
        auto popup = item.popup == nullptr ? menus_.end() : menus_.find(item.popup);
        if (popup != menus_.end()) describeItems(popup->second, shown.popup);
        out.push_back(std::move(shown));
    }
}

BOOL MenuTable::describe(HMENU handle, MenuSnapshot& out) {
    PlainLock guard(lock_);
    Menu* menu = find(handle);
    if (menu == nullptr) return FALSE;
    // The output is cleared only after the handle is found, so a failure leaves it untouched.
    out.items.clear();
    describeItems(*menu, out.items);
    return TRUE;
}

}  // namespace os::detail

namespace os {

using detail::MenuTable;

HMENU LoadMenuW(HMODULE library, LPCWSTR name) {
    detail::LibraryResource resource;
    if (!detail::readLibraryResource(library, name, RT_MENU, resource)) return nullptr;
    MenuSnapshot items;
    detail::ResourceProblem problem;
    // A script that breaks the format is reported on standard error and the load fails. Each
    // successful load makes a new tree of handles.
    if (!detail::readMenuScript(*resource.bytes, items, problem)) {
        detail::refuseMalformedResource(resource.windowsPath, problem);
        return nullptr;
    }
    return MenuTable::instance().create(items);
}

HMENU GetSubMenu(HMENU menu, int position) { return MenuTable::instance().subMenu(menu, position); }

UINT GetMenuItemID(HMENU menu, int position) { return MenuTable::instance().itemId(menu, position); }

int GetMenuItemCount(HMENU menu) { return MenuTable::instance().itemCount(menu); }

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags) {
    return MenuTable::instance().itemText(menu, item, buffer, maxCount, flags);
}

BOOL ModifyMenuW(HMENU menu, UINT item, UINT flags, UINT_PTR newId, LPCWSTR newItem) {
    return MenuTable::instance().modify(menu, item, flags, newId, newItem);
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
    return MenuTable::instance().setDefault(menu, item, byPosition);
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags) {
    return MenuTable::instance().getDefault(menu, byPosition, flags);
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) { return MenuTable::instance().enable(menu, item, enable); }

BOOL DestroyMenu(HMENU menu) { return MenuTable::instance().destroy(menu); }

// Not a Win32 function: it gives a copy of the menu's tree for reading.
BOOL describeMenu(HMENU menu, MenuSnapshot& out) { return MenuTable::instance().describe(menu, out); }

}  // namespace os
