#pragma once
// The menus of the process: each handle's items, the popups they open by their own handles, and the
// Win32 menu functions' work on them under one lock.
#include <map>

#include "os/PlainMutex.h"
#include "os/WindowResources.h"

namespace os::detail {

class MenuTable {
public:
    // The process's one table.
    static MenuTable& instance();

    // A new menu of these items, each popup a menu of its own.
    HMENU create(const MenuSnapshot& items);

    // Each returns what its Win32 function returns, and sets the last error as it does.
    HMENU subMenu(HMENU menu, int position);
    UINT itemId(HMENU menu, int position);
    int itemCount(HMENU menu);
    int itemText(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);
    BOOL modify(HMENU menu, UINT item, UINT flags, UINT_PTR newId, LPCWSTR newItem);
    BOOL setDefault(HMENU menu, UINT item, UINT byPosition);
    UINT getDefault(HMENU menu, UINT byPosition, UINT flags);
    BOOL enable(HMENU menu, UINT item, UINT enable);
    BOOL destroy(HMENU menu);
    BOOL describe(HMENU menu, MenuSnapshot& out);

private:
    struct Item {
        UINT id = 0;
        std::wstring text;
        UINT state = 0;  // as MenuItemSnapshot::state, MF_POPUP when `popup` is set
        HMENU popup = nullptr;
    };
    struct Menu {
        std::vector<Item> items;
    };
    struct Found {
        Menu* menu;
        std::size_t position;
    };

    HMENU add(const std::vector<MenuItemSnapshot>& items) REQUIRES(lock_);
    // Null with 1401 when the handle is no menu.
    Menu* find(HMENU menu) REQUIRES(lock_);
    // The item by position, or by command number in the menu and then its popups, depth first;
    // false with 1456 when there is none.
    bool findItem(HMENU menu, UINT item, UINT flags, Found& found) REQUIRES(lock_);
    bool findCommand(Menu& menu, UINT command, Found& found) REQUIRES(lock_);
    void destroyTree(HMENU menu) REQUIRES(lock_);
    void describeItems(const Menu& menu, std::vector<MenuItemSnapshot>& out) REQUIRES(lock_);

    PlainMutex lock_;
    std::map<HMENU, Menu> menus_ GUARDED_BY(lock_);
    std::uintptr_t lastSerial_ GUARDED_BY(lock_) = 0;
};

}  // namespace os::detail
