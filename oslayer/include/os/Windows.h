#pragma once
// Windows and messages of the process. A window is a handle in the process's window table, owned
// by the thread that created it; each thread has its own message queue. What a session shares
// (other processes' windows, the notification area, message boxes) is the desktop's.
//
// Order of a thread's queue, as Windows keeps it: posted messages first, in the order posted; then
// WM_QUIT once PostQuitMessage was called; then WM_TIMER, one pending per timer, only when nothing
// is posted. Timers and GetTickCount run on the layer's clock, which tests may drive by hand
// (os/TestClock.h). A thread waiting for a message sleeps until one comes.
#include <cstdint>

#include "os/Types.h"

namespace os {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ATOM = WORD;

// An application's instance is the module of its program.
using HINSTANCE = HMODULE;

struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;  // GetTickCount when the message was posted (for WM_TIMER: when it was retrieved)
    POINT pt;    // the cursor position at that time
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

inline WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
inline WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_WTSSESSION_CHANGE = 0x02B1;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Virtual-key codes of the keys the dialogs filter (wParam of WM_KEYDOWN and WM_SYSKEYDOWN); Enter
// and Esc are with the dialog's commands (Dialog.h).
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_F4 = 0x73;
constexpr WPARAM VK_F5 = 0x74;

// WM_ACTIVATE's wParam (low word); its lParam is the window losing or gaining activation.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;

// WM_SETICON's wParam.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// WM_WTSSESSION_CHANGE's wParam.
constexpr WPARAM WTS_CONSOLE_CONNECT = 1;
constexpr WPARAM WTS_CONSOLE_DISCONNECT = 2;
constexpr WPARAM WTS_REMOTE_CONNECT = 3;
constexpr WPARAM WTS_REMOTE_DISCONNECT = 4;
constexpr WPARAM WTS_SESSION_LOGON = 5;
constexpr WPARAM WTS_SESSION_LOGOFF = 6;
constexpr WPARAM WTS_SESSION_LOCK = 7;
constexpr WPARAM WTS_SESSION_UNLOCK = 8;
constexpr WPARAM WTS_SESSION_REMOTE_CONTROL = 9;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_CAPTION = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// Class styles (kept, not acted on: nothing here paints).
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

// CreateWindowExW's position or size left to the layer: it places the window at the work area's
// top left with half the screen's width and height.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// PostMessageW to every top-level window of the process.
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xFFFF));
// SetWindowPos's z-order places (kept only as "above the others" for HWND_TOPMOST).
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;  // must be 0: the layer keeps no extra bytes
    int cbWndExtra;  // must be 0
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

// WM_NCCREATE's and WM_CREATE's lParam points at this.
struct CREATESTRUCTW {
    void* lpCreateParams;  // CreateWindowExW's last argument
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// Registers a window class of the process (names compare without regard to case) and returns its
// atom. 0 on failure: 1410 (ERROR_CLASS_ALREADY_EXISTS) for a name registered already, 87 for a
// null class, name or procedure, or extra bytes.
ATOM RegisterClassW(const WNDCLASSW* windowClass);
// Removes a class no window uses any more; 1412 (ERROR_CLASS_HAS_WINDOWS) while one does, 1411
// (ERROR_CLASS_DOES_NOT_EXIST) for a name not registered.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

// Creates a window owned by the calling thread and returns its handle: a top-level window (no
// WS_CHILD) may have an owner in `parent`, a child window needs a parent of the same thread. It
// sends WM_NCCREATE (FALSE refuses) and WM_CREATE (-1 refuses) to the class's procedure with a
// CREATESTRUCTW. A refusal ends the window (WM_DESTROY and WM_NCDESTROY after WM_CREATE's -1, only
// WM_NCDESTROY after WM_NCCREATE's FALSE) and gives null with 1400. WS_VISIBLE shows it after WM_CREATE. Handle
// values carry the process id in their high 32 bits and a serial number in the low bits; a handle
// is never reused in a process. Null on failure: 1407 (ERROR_CANNOT_FIND_WND_CLASS) for an unknown
// class, 1400 (ERROR_INVALID_WINDOW_HANDLE) for a parent that is no window, 1406
// (ERROR_TLW_WITH_WSCHILD) for WS_CHILD without a parent, 5 for a child's parent of another thread,
// 8 (ERROR_NOT_ENOUGH_MEMORY) when creation is made to fail (os/WindowsTesting.h).
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);

// Destroys a window of the calling thread: WM_DESTROY to it, then its child and owned windows are
// destroyed, then WM_NCDESTROY; its queued messages and its timers go with it, and focus,
// activation and session registration forget it. 5 for a window of another thread, 1400 for a
// handle that is no window.
BOOL DestroyWindow(HWND window);

// True while `window` names a window of the process.
BOOL IsWindow(HWND window);

// What a window does with a message its procedure leaves alone: WM_CLOSE destroys the window,
// WM_NCCREATE accepts, WM_SETTEXT/WM_GETTEXT/WM_GETTEXTLENGTH keep and give the title,
// WM_ACTIVATE with WA_ACTIVE gives the window the focus; anything else gives 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls `procedure` (a procedure GetWindowLongPtrW(GWLP_WNDPROC) gave, so a subclass can chain).
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Messages of the calling thread's queue for `window` (a window of this thread; null for every
// window and the thread's own messages; (HWND)-1 for the thread's own messages only) and within
// [filterMin, filterMax] (both 0: every message). WM_QUIT passes every filter. GetMessageW waits
// until such a message comes and returns 0 for WM_QUIT, -1 with 1400 for a window that is not one
// of this thread's, nonzero otherwise.
BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax);
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;
// The same without waiting: FALSE when there is no such message. With PM_NOREMOVE the message
// stays queued (a WM_TIMER stays pending).
BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Key messages would become WM_CHAR here; the desktop delivers typed characters as WM_CHAR itself,
// so nothing is translated and the result is FALSE.
BOOL TranslateMessage(const MSG* message);
// Calls the procedure of the message's window and returns its result; a message for no window or
// for a window gone is dropped (0).
LRESULT DispatchMessageW(const MSG* message);

// Queues a message for `window` from any thread of the process and returns at once.
// HWND_BROADCAST queues it for every top-level window of the process (WM_SETTINGCHANGE reaches
// them so). A null window posts to the calling thread. 1400 for a window gone or never made.
// A window of another process of the session (FindWindowW gives one) gets the message through
// that process's window socket, values only: 5 when that process is of another account than the
// caller's and the caller is not the system account, 1159 (ERROR_MESSAGE_SYNC_ONLY) for a system
// message whose lParam points into the caller (WM_SETTEXT, WM_COPYDATA ...), 1816
// (ERROR_NOT_ENOUGH_QUOTA) while its queue is full, 1400 when its process has gone.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The first top-level window of the session (any of its processes, through the session's desktop,
// which the call starts when none runs) whose class (without regard to case) and title (exactly)
// match; a null name matches any. Null when there is none, with 2 (ERROR_FILE_NOT_FOUND); with 1722
// (RPC_S_SERVER_UNAVAILABLE) when no desktop can be reached; with 87 for a class given as an atom.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);

// The number of a registered window message, 0xC000 to 0xFFFF: the same for the same name (without
// regard to case) in every process of the session and across restarts of its desktop (a table file
// in the session's folder). 0 on failure: 87 for a null or empty name or one longer than 255
// characters, 3 outside a machine, 5 when the session's folder belongs to another account, 8 when
// the table is full.
UINT RegisterWindowMessageW(LPCWSTR name);
// Queues a message with no window for the thread `threadId` (GetCurrentThreadId), which must have
// a queue: a thread has one from its first window or message call. 1444 (ERROR_INVALID_THREAD_ID)
// otherwise.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the procedure of a window of the calling thread at once and returns its result. A window of
// another thread is not served (0 with 50, ERROR_NOT_SUPPORTED); 1400 for a handle that is no window.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Makes the calling thread's GetMessageW return 0 once its posted messages are taken.
void PostQuitMessage(int exitCode);

// Window data. GWLP_USERDATA is the caller's; GWLP_WNDPROC replaces the procedure (returning the
// old one); GWL_STYLE, GWL_EXSTYLE, GWLP_ID and GWLP_HWNDPARENT are read only here. 0 with 1400
// for a handle that is no window, 1413 (ERROR_INVALID_INDEX) for other indexes.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);

// Starts or restarts timer `id` of a window of the process, from any thread; the WM_TIMER goes to
// the window's thread. Returns `id`; the same id replaces the old timer and its period. The period
// restarts when a WM_TIMER is taken; while one is pending the timer adds no other. Periods below
// 10 ms count as 10 (USER_TIMER_MINIMUM), periods above USER_TIMER_MAXIMUM as that. 0 on failure:
// 1400 for a window gone, 87 for a null window or a timer procedure (the layer keeps window timers
// only), 8 when timers are made to fail (os/WindowsTesting.h).
constexpr UINT USER_TIMER_MINIMUM = 10;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
// Stops the timer, from any thread; a WM_TIMER it had pending is not delivered. FALSE with 1400
// for a window gone, with 87 when the window has no such timer.
BOOL KillTimer(HWND window, UINT_PTR id);

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
// Shows, hides, minimizes or restores a window of the calling thread and returns whether it was
// visible before. SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOW and SW_RESTORE activate a top-level
// window (as SetForegroundWindow), SW_SHOWNOACTIVATE restores it as SW_SHOWNORMAL does but leaves
// the active window as it is; SW_HIDE and SW_MINIMIZE of the active window leave no window
// active. Other commands: FALSE with 87; another thread's window: FALSE with 50. WM_SHOWWINDOW is
// sent when visibility changes.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
// Nothing paints here; TRUE for a window.
BOOL UpdateWindow(HWND window);

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// Moves and sizes a window of the calling thread (another thread's: FALSE with 50; screen coordinates for top-level windows, the
// parent's client coordinates for children); SWP_SHOWWINDOW/SWP_HIDEWINDOW show or hide it, and
// without SWP_NOACTIVATE a top-level window becomes active. HWND_TOPMOST and HWND_NOTOPMOST set and
// clear WS_EX_TOPMOST. Sends WM_MOVE and WM_SIZE (client size) when they change.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// The window's rectangle in screen coordinates (a child's is offset by its parents' client origins).
BOOL GetWindowRect(HWND window, RECT* rect);
// The client area, at 0,0: the window's rectangle less its frame, caption and menu (AdjustWindowRect).
BOOL GetClientRect(HWND window, RECT* rect);
// Grows a client rectangle to the window's rectangle for `style`: a frame of SM_CXFRAME with
// WS_THICKFRAME, else SM_CXDLGFRAME with WS_DLGFRAME, else SM_CXBORDER with WS_BORDER; SM_CYCAPTION
// more on top for WS_CAPTION, SM_CYMENU more with a menu.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

// Sets the title of a window of the calling thread (through WM_SETTEXT, so its procedure sees it);
// another thread's window: FALSE with 50.
BOOL SetWindowTextW(HWND window, LPCWSTR text);
// Copies the title (through WM_GETTEXT for the calling thread's window; another thread's title is
// read as Windows reads another process's) into `text` (at most size - 1 characters, always
// terminated) and returns the number of characters copied; 0 with 1400 for a handle that is no window.
int GetWindowTextW(HWND window, LPWSTR text, int size);
int GetWindowTextLengthW(HWND window);

// A child's parent, or a top-level window's owner; null for neither.
HWND GetParent(HWND window);
// The thread that owns the window, and in *processId its process; 0 with 1400 for no window.
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

// Activation, kept for the process until the desktop keeps it for the session. Makes a top-level
// window of the process the active one: the window losing activation gets WM_ACTIVATE(WA_INACTIVE,
// the new window), the window gaining it WM_ACTIVATE(WA_ACTIVE, the old window) -- sent to a window
// of the calling thread, posted to another thread's. FALSE with 1400 for no window.
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND GetActiveWindow();
// The calling thread's keyboard focus: the old focus gets WM_KILLFOCUS(new), the new one
// WM_SETFOCUS(old). Returns the old focus; a window of another thread: null with 50. A null window
// clears the focus.
HWND SetFocus(HWND window);
HWND GetFocus();

// Enables or disables input to a window of the calling thread (WS_DISABLED); WM_ENABLE is sent
// when that changes. Returns whether the window was disabled before; another thread's window: FALSE
// with 50.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

// The machine's screen (machine.conf "Screen=WIDTHxHEIGHT", 1280x800 by default) less the
// taskbar along its bottom edge, TASKBAR_HEIGHT pixels high (as high as the session desktop's view
// draws it, so that a window placed at the work area's edge never hides under the taskbar).
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr LONG TASKBAR_HEIGHT = 40;
// SPI_GETWORKAREA writes a RECT to `pvParam`; other actions fail with 87.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
// The screen's size, icon sizes (32 and 16) and the frame parts of the classic look; 0 for other
// indexes, as Windows gives.
int GetSystemMetrics(int index);

// The cursor's position on the screen, kept by the layer (the desktop sets it; the middle of the
// screen until then).
BOOL GetCursorPos(POINT* point);

// Session notifications (wtsapi32.dll: LoadLibraryW(L"wtsapi32.dll") and GetProcAddress give these
// two). A registered window gets WM_WTSSESSION_CHANGE with the event in wParam and the session id
// in lParam when the session's desktop reports a change. Registering twice counts once. FALSE with
// 1400 for a handle that is no window, 87 for other flags, 1722 (RPC_S_SERVER_UNAVAILABLE, as early
// in a session) when the session's desktop cannot be reached; os/WindowsTesting.h makes
// registration fail so too. A process outside a machine keeps its registrations to itself. machine.conf "SessionNotifications=no" leaves the library out
// (LoadLibraryW fails with 126).
constexpr DWORD NOTIFY_FOR_THIS_SESSION = 0;
constexpr DWORD NOTIFY_FOR_ALL_SESSIONS = 1;
BOOL WTSRegisterSessionNotification(HWND window, DWORD flags);
BOOL WTSUnRegisterSessionNotification(HWND window);

// ---- Message boxes ------------------------------------------------------------------------------
// The session's desktop shows the box; the calling thread runs a nested message loop, which keeps
// dispatching the thread's posted messages and timers, until the person answers it. A box stays
// open across a restart of the desktop (it is shown again).

// The buttons.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
// The icon.
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// The default button: the first, second or third.
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
// Modal to its owner (the only modality kept).
constexpr UINT MB_APPLMODAL = 0x0000;

// The button that answered, MessageBoxW's result (IDOK and IDCANCEL also end dialogs).
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a box with `text` (null: empty) under `caption` (null: "Error", as Windows titles it) and
// returns the button that answered it. The owner (null for none) is a window of the process or of
// another process of the session; the process's own owner window takes no input while the box is
// open. 0 on failure: 87 for other styles or a default button beyond the buttons, 1400 for an owner
// of the process that is no window, the desktop's start error when no desktop runs or can be
// started, 1223 (ERROR_CANCELLED) when the thread's WM_QUIT came while the box was open (the box
// closes and the WM_QUIT is posted again for the loops around).
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

}  // namespace os
