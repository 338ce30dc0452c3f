#pragma once
// What a process asks of its session's desktop for the shell's parts of the screen -- the
// notification area, message boxes and popup menus -- and what the desktop tells the process back,
// each described once (MessageCoding.h). A box or menu is named by a number its process chose
// (`token`), so the desktop's answer finds the waiting thread without a reply to wait for first.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/MessageCoding.h"
#include "protocol/Protocol.h"

namespace os::protocol {

// One Shell_NotifyIconW call: its message and the members its flags name. The reply's status is the
// call's Win32 error.
struct NotifyIconRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopNotifyIcon;
    std::uint32_t message = 0;  // NIM_ADD, NIM_MODIFY, NIM_DELETE
    std::uint64_t window = 0;
    std::uint32_t id = 0;
    std::uint32_t flags = 0;    // NIF_*
    std::uint32_t callbackMessage = 0;
    std::wstring tooltip;
    std::uint32_t state = 0;
    std::uint32_t stateMask = 0;
    std::wstring balloonText;
    std::wstring balloonTitle;
    std::uint32_t balloonKind = 0;  // NIIF_*
    std::uint32_t balloonTimeoutMs = 0;
    std::string image;  // with NIF_ICON: the icon's file, a one-image ICO file or, with imagePng, a PNG
    bool imagePng = false;
    // An NIM_ADD the process makes again on a new connection: nothing when the icon is there, and
    // the process's own NIM_ADD and NIM_DELETE take it as theirs (the program re-adds its icon on
    // "TaskbarCreated" whichever comes first).
    bool again = false;
    template <class Field> void fields(Field&& field) {
        field(message); field(window); field(id); field(flags); field(callbackMessage); field(tooltip);
        field(state); field(stateMask); field(balloonText); field(balloonTitle); field(balloonKind);
        field(balloonTimeoutMs); field(image); field(imagePng); field(again);
    }
    using Reply = NoFields;
};

// A message box to show; the desktop answers later with MessageBoxAnswered. The reply's status is
// 87 for a style the desktop does not show.
struct MessageBoxOpenRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopMessageBoxOpen;
    std::uint64_t token = 0;
    std::uint64_t owner = 0;  // 0 for none
    std::wstring caption;
    std::wstring text;
    std::uint32_t type = 0;   // MB_*
    template <class Field> void fields(Field&& field) {
        field(token); field(owner); field(caption); field(text); field(type);
    }
    using Reply = NoFields;
};

// One item of a popup menu, in the menu's order with each popup's items after it, one level deeper.
struct MenuEntry {
    std::uint8_t depth = 0;  // 0 for the menu's own items
    std::uint32_t id = 0;
    std::uint32_t state = 0;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_DEFAULT
    std::wstring text;
    template <class Field> void fields(Field&& field) { field(depth); field(id); field(state); field(text); }
};

// A popup menu to show at (x, y); the desktop answers later with PopupMenuEnded.
struct PopupMenuOpenRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopPopupMenuOpen;
    std::uint64_t token = 0;
    std::uint64_t owner = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t flags = 0;  // TPM_*
    std::vector<MenuEntry> items;
    template <class Field> void fields(Field&& field) {
        field(token); field(owner); field(x); field(y); field(flags); field(items);
    }
    using Reply = NoFields;
};

// One kind of file a file chooser offers: its name ("Programs (*.exe)") and its patterns, separated
// by ";" ("*.exe;*.com").
struct FileFilter {
    std::wstring name;
    std::wstring patterns;
    template <class Field> void fields(Field&& field) { field(name); field(patterns); }
};

// A chooser of one existing file of the machine (GetOpenFileNameW); the desktop answers later with
// ChooserEnded, the chosen file's Windows path in `text`. The reply's status is 87 for fields the
// desktop does not take.
struct FileChooserOpenRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopFileChooserOpen;
    std::uint64_t token = 0;
    std::uint64_t owner = 0;  // 0 for none
    std::wstring title;       // empty: the chooser's own ("Open")
    std::vector<FileFilter> filters;
    std::uint32_t filterIndex = 0;  // into filters
    std::uint32_t flags = 0;        // OFN_*
    std::uint16_t language = 0;     // the caller's language (LANGID), which the chooser's own words follow
    template <class Field> void fields(Field&& field) {
        field(token); field(owner); field(title); field(filters); field(filterIndex); field(flags); field(language);
    }
    using Reply = NoFields;
};

// The process gave up a box or menu (its thread's WM_QUIT came); the desktop takes it away.
struct ShellCloseRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopShellClose;
    static constexpr bool NOTICE = true;
    std::uint64_t token = 0;
    template <class Field> void fields(Field&& field) { field(token); }
    using Reply = NoFields;
};

// What the desktop tells a process of its boxes, menus and icons.
struct ShellEvent {
    enum class Kind : std::uint8_t {
        BoxAnswered = 1,  // the box `token` was answered with `value` (IDOK ...)
        MenuEnded = 2,    // the menu `token` ended with the command `value`, 0 when dismissed
        IconInput = 3,    // `message` for `window`, the person's pointer at (x, y) on the screen
        ChooserEnded = 4, // the file chooser `token` ended: `value` IDOK with the file's path in `text`, or IDCANCEL
    };
    Kind kind = Kind::BoxAnswered;
    std::uint64_t token = 0;
    std::int64_t value = 0;
    std::uint64_t window = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::wstring text;
    template <class Field> void fields(Field&& field) {
        field(kind); field(token); field(value); field(window); field(message); field(wParam); field(lParam);
        field(x); field(y); field(text);
    }
};

// The parts of a message box's style (MB_*), as both ends check them; false for a style that is
// not one Windows shows (other bits, a default button beyond the buttons).
struct MessageBoxStyle {
    std::vector<int> buttons;  // IDOK, IDCANCEL ... in the order shown
    int icon = 0;              // MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK or 0
    int defaultButton = 0;     // index into buttons
};
bool readMessageBoxStyle(std::uint32_t type, MessageBoxStyle& out);

}  // namespace os::protocol
