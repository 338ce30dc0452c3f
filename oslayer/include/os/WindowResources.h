#pragma once
// Menus, icons and dialog templates of resource libraries (Resources.h), as the user interface
// loads them. A library folder keeps them as files beside its tables:
//
//   menus/<number>.menu      RT_MENU resources: a menu script (below)
//   dialogs/<number>.dialog  RT_DIALOG resources: a dialog script (below)
//   icons/<number>.ico       RT_GROUP_ICON resources: ICO files as icon editors write them
//
// A resource named by text is the file of that name in the same folder. A library without the
// folder of a kind has no resources of that type (1813, ERROR_RESOURCE_TYPE_NOT_FOUND); a folder
// without the file has no such resource (1814, ERROR_RESOURCE_NAME_NOT_FOUND). A file that does not
// follow its format is refused with 13 (ERROR_INVALID_DATA), and the layer writes one line to the
// program's standard error naming the file, the line and what is wrong with it.
//
// Menu and dialog scripts are UTF-8 text written as a resource script writes the same resource,
// one statement per line; blank lines and lines starting with "#" are ignored, keywords are upper
// case, numbers are decimal or "0x" hexadecimal. A text is quoted: "" inside it stands for one
// quote, and \n, \t and \\ for a line feed, a tab and a backslash.
//
// A menu script lists the items of the menu, each popup's items between BEGIN and END:
//
//   POPUP "Tray"
//   BEGIN
//       MENUITEM "&Open control centre", 32774
//       MENUITEM SEPARATOR
//       MENUITEM "&Stop protection", 32773, GRAYED
//       POPUP "&Help", INACTIVE
//       BEGIN
//           MENUITEM "&Contents\tF1", 32778, CHECKED
//       END
//   END
//
// A command number is 1 to 65535. Options after an item: GRAYED (MF_GRAYED), INACTIVE
// (MF_DISABLED), CHECKED (MF_CHECKED).
//
// A dialog script gives the dialog's frame; the window framework fills it (an HTML dialog hosts its
// page in it):
//
//   DIALOGEX 0, 0, 300, 180
//   STYLE DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | 0x00020000
//   EXSTYLE WS_EX_APPWINDOW
//   CAPTION "Control centre"
//   FONT 8, "MS Shell Dlg"
//
// The first statement is DIALOGEX (or DIALOG) with the position and size in dialog units; the others
// may follow once each, in any order. STYLE and EXSTYLE join numbers and the names of Windows' WS_,
// WS_EX_ and DS_ bits with "|"; without STYLE a dialog is WS_POPUP | WS_BORDER | WS_SYSMENU, and a
// FONT adds DS_SETFONT, as the resource compiler does.
#include <string>
#include <vector>

#include "os/Resources.h"
#include "os/Types.h"
#include "os/UniqueHandle.h"
#include "os/Windows.h"

namespace os {

// ---- Menus --------------------------------------------------------------------------------------
// A menu is an object of the process, reached by its handle from any thread of it. Destroying a
// menu destroys the popups it opens; the handles GetSubMenu gives belong to their menu.

// How an item is named: by its command number (searching the popups too, depth first) or by its
// position in the menu itself.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
// What an item is and its state.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;
// GetMenuDefaultItem: also a disabled default item; the default item of the popup a default item opens.
constexpr UINT GMDI_USEDISABLED = 0x0001;
constexpr UINT GMDI_GOINTOPOPUPS = 0x0002;

// Loads menu `name` of the library. Null on failure: 1813, 1814, 13 (above), 6 for a handle that is
// not a loaded library.
HMENU LoadMenuW(HMODULE library, LPCWSTR name);
// The popup that the item at `position` opens; null when it opens none.
HMENU GetSubMenu(HMENU menu, int position);
// The command number of the item at `position`: 0 for a separator, 0xFFFFFFFF for an item that opens
// a popup or when there is no such item.
UINT GetMenuItemID(HMENU menu, int position);
// The number of items; -1 with 1401 (ERROR_INVALID_MENU_HANDLE) for a handle that is no menu.
int GetMenuItemCount(HMENU menu);
// Copies the item's text into `buffer` (at most maxCount - 1 characters, always terminated) and
// returns the number copied; with a null buffer returns the text's length. 0 for a separator, and
// for an item that is not there (1456, ERROR_MENU_ITEM_NOT_FOUND).
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);
// Makes the item a text item (MF_STRING, with command number `newId` and text `newItem`) or a
// separator (MF_SEPARATOR), in the state the flags give (MF_GRAYED, MF_DISABLED, MF_CHECKED): as
// in Windows, the item is no longer the menu's default item. An item that opened a popup loses it
// and the popup is destroyed. Other flags fail with 87; a missing item with 1456.
BOOL ModifyMenuW(HMENU menu, UINT item, UINT flags, UINT_PTR newId, LPCWSTR newItem);
// Makes the item the menu's one default item (shown bold, chosen by a double click); item
// 0xFFFFFFFF leaves the menu without one. A missing item fails with 1456.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
// The default item's command number or position (byPosition); 0xFFFFFFFF when there is none, or
// when it is disabled and GMDI_USEDISABLED is not given.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
// Sets the item's MF_ENABLED, MF_GRAYED or MF_DISABLED state (with MF_BYCOMMAND or MF_BYPOSITION)
// and returns its state before; -1 when there is no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// Destroys the menu and its popups; FALSE with 1401 for a handle that is no menu.
BOOL DestroyMenu(HMENU menu);

using UniqueMenu = UniqueHandle<NullableHandleTraits<HMENU, DestroyMenu>>;

// A menu as the session's desktop shows it: its items in order, each popup's items inside it.
struct MenuItemSnapshot {
    UINT id = 0;        // command number; 0 for separators and popups
    std::wstring text;  // as written, with its "&" marks and "\t"
    UINT state = 0;     // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_DEFAULT
    std::vector<MenuItemSnapshot> popup;
};
struct MenuSnapshot {
    std::vector<MenuItemSnapshot> items;
};
// FALSE with 1401 for a handle that is no menu.
BOOL describeMenu(HMENU menu, MenuSnapshot& out);

// A popup menu on the screen. The session's desktop shows it; the calling thread runs a nested
// message loop, which keeps dispatching the thread's posted messages and timers, until the person
// chooses an item or dismisses the menu (a click elsewhere). One menu at a time per process.
// Where it stands relative to (x, y): the alignment flags are kept for the desktop to place it.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
// The choice is returned instead of posted to the owner as WM_COMMAND.
constexpr UINT TPM_RETURNCMD = 0x0100;

// Shows `menu` at (x, y) on the screen for `owner`, a window of the process. A chosen item's
// command is posted to the owner as WM_COMMAND (its number in the low word of wParam, lParam 0),
// and the result is TRUE; with TPM_RETURNCMD nothing is posted and the result is the command. A
// dismissal gives 0 with last error 0. 0 on failure: 87 for other flags or a non-zero `reserved`,
// 1401 for a handle that is no menu, 1400 for an owner that is no window of the process, 1446
// (ERROR_POPUP_ALREADY_ACTIVE) while the process tracks a menu, the desktop's start error when no
// desktop runs or can be started; 1223 (ERROR_CANCELLED) when the thread's WM_QUIT came meanwhile
// (the menu closes and the WM_QUIT is posted again). `rect` is ignored, as since Windows 95.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// ---- Icons --------------------------------------------------------------------------------------
// An icon is one image of an ICO file, the one that suits the size asked for best: the least
// difference in width and height; between equals, the larger image (it shrinks better), then the
// one with more colours. The image is not scaled; the desktop draws it at the size asked for.

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

// Loads icon `name` of the library (type IMAGE_ICON) at cx by cy pixels; a size of 0 is the large
// icon size (32, SM_CXICON) with LR_DEFAULTSIZE, else the size of the file's first image. Cast the
// result to HICON. Null on failure: 1813, 1814, 13 (above), 6 for a handle that is not a loaded
// library; 87 for another type or flags other than LR_DEFAULTCOLOR, LR_DEFAULTSIZE and LR_SHARED.
// An icon loaded with LR_SHARED is the same handle each time and stays until the process ends.
HANDLE LoadImageW(HMODULE library, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
// The icon in the large icon size, shared: LoadImageW(library, name, IMAGE_ICON, 0, 0,
// LR_DEFAULTSIZE | LR_SHARED).
HICON LoadIconW(HMODULE library, LPCWSTR name);
// Destroys an icon LoadImageW made; a shared icon stays (TRUE). FALSE with 1402
// (ERROR_INVALID_CURSOR_HANDLE, as Windows gives for icons too) for a handle that is no icon.
BOOL DestroyIcon(HICON icon);

using UniqueIcon = UniqueHandle<NullableHandleTraits<HICON, DestroyIcon>>;

// An icon as the session's desktop shows it.
struct IconSnapshot {
    std::wstring library;        // the library's full Windows path
    UINT resourceId = 0;         // the icon's number; 0 when it is named by text
    std::wstring resourceName;   // its name when it is named by text
    int width = 0, height = 0;   // the size asked for, in pixels
    int imageWidth = 0, imageHeight = 0;  // the size of the image taken from the file
    bool png = false;            // `bytes` are a PNG file; otherwise an ICO file of this one image
    std::vector<BYTE> bytes;
};
// FALSE with 1402 for a handle that is no icon.
BOOL describeIcon(HICON icon, IconSnapshot& out);

// ---- Dialog templates ---------------------------------------------------------------------------

// A dialog's frame as its script gives it. Dialog units become pixels through the base units of the
// dialog's font: an 8-point font gives 6 by 13 pixels, other sizes in proportion, and a dialog
// without FONT has the system font's 8 by 16. Across, pixels = units * base width / 4; down,
// pixels = units * base height / 8; both rounded to the nearest pixel.
struct DialogTemplate {
    std::wstring caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;                          // dialog units
    int pixelX = 0, pixelY = 0, pixelWidth = 0, pixelHeight = 0;      // pixels
    WORD fontPointSize = 0;  // 0 and an empty name without FONT
    std::wstring fontName;
};

// Reads dialog template `name` (MAKEINTRESOURCEW of its number) of the library. FALSE on failure:
// 1813, 1814, 13 (above), 6 for a handle that is not a loaded library.
BOOL LoadDialogTemplate(HMODULE library, LPCWSTR name, DialogTemplate& out);

}  // namespace os
