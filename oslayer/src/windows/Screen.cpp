// The screen, its work area and metrics, and the cursor: the screen's size is the machine's
// (machine.conf "Screen"), the cursor is where the desktop last put it.
#include "windows/Screen.h"

#include <optional>

#include "base/CurrentMachine.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "base/DesktopEntry.h"

namespace os {

namespace {

// The classic look's frame parts, the ones AdjustWindowRect adds.
constexpr int CAPTION_HEIGHT = 18;
constexpr int BORDER_WIDTH = 1;
constexpr int DIALOG_FRAME_WIDTH = 3;
constexpr int SIZING_FRAME_WIDTH = 4;
constexpr int MENU_HEIGHT = 19;
constexpr int ICON_SIZE = 32;
constexpr int SMALL_ICON_SIZE = 16;

POINT screenSize() {
    detail::MachineConfig config;  // its defaults without a machine
    if (std::optional<detail::CurrentMachine> machine = detail::currentMachine()) config = machine->config;
    return POINT{static_cast<LONG>(config.screenWidth), static_cast<LONG>(config.screenHeight)};
}

struct Cursor {
    PlainMutex lock;
    std::optional<POINT> position GUARDED_BY(lock);
};

Cursor& cursor() {
    static Cursor* instance = new Cursor;
    return *instance;
}

}  // namespace

namespace detail {

RECT workArea() {
    const POINT size = screenSize();
    return RECT{0, 0, size.x, size.y - TASKBAR_HEIGHT};
}

POINT cursorPosition() {
    Cursor& c = cursor();
    PlainLock guard(c.lock);
    if (!c.position) {  // kept from here on, so a post reads the machine only once
        const POINT size = screenSize();
        c.position = POINT{size.x / 2, size.y / 2};
    }
    return *c.position;
}

void setCursorPosition(POINT position) {
    Cursor& c = cursor();
    PlainLock guard(c.lock);
    c.position = position;
}

}  // namespace detail

BOOL SystemParametersInfoW(UINT action, UINT, void* pvParam, UINT) {
    if (action != SPI_GETWORKAREA || pvParam == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *static_cast<RECT*>(pvParam) = detail::workArea();
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return screenSize().x;
    case SM_CYSCREEN: return screenSize().y;
    case SM_CYCAPTION: return CAPTION_HEIGHT;
    case SM_CXBORDER:
    case SM_CYBORDER: return BORDER_WIDTH;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return DIALOG_FRAME_WIDTH;
    case SM_CXFRAME:
    case SM_CYFRAME: return SIZING_FRAME_WIDTH;
    case SM_CYMENU: return MENU_HEIGHT;
    case SM_CXICON:
    case SM_CYICON: return ICON_SIZE;
    case SM_CXSMICON:
    case SM_CYSMICON: return SMALL_ICON_SIZE;
    default: return 0;
    }
}

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = detail::cursorPosition();
    return TRUE;
}

}  // namespace os
