#pragma once
// The shell's special folders, and the shell's opening of files: programs run, documents opened
// with the program their type is associated with.
#include "os/Types.h"
#include "os/Windows.h"

namespace os {

constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

// The folders the system asks for.
constexpr int CSIDL_COMMON_APPDATA = 35;      // data shared by all users ("C:\ProgramData")
constexpr int CSIDL_PROGRAM_FILES = 38;       // the program folder as the caller sees it
constexpr int CSIDL_PROGRAM_FILESX86 = 42;    // the folder of 32-bit programs

constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// Writes the folder into `path` (MAX_PATH characters) and returns S_OK. A program of the system
// is a 32-bit program, so on a 64-bit machine CSIDL_PROGRAM_FILES is "C:\Program Files (x86)", as
// is CSIDL_PROGRAM_FILESX86; on a 32-bit machine CSIDL_PROGRAM_FILESX86 is "C:\Program Files"
// from 6.0 on and unknown before (E_INVALIDARG). Other folders, a token, flags beside the two
// types, and a null `path` give E_INVALIDARG. When machine.conf says ShellFolderQueriesFail=yes
// every query fails with E_FAIL and `path` is left empty, so callers' fallbacks can be reached.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// The small results of ShellExecuteW and FindExecutableW; above 32 is success.
constexpr int SE_ERR_FNF = 2;             // the file does not exist
constexpr int SE_ERR_PNF = 3;             // its folder does not exist
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_NOASSOC = 31;        // no program is associated with the file's type
// 11 (ERROR_BAD_FORMAT, Errors.h): the program cannot be run.
// What a successful call returns (any value above 32 means success).
constexpr int SHELL_SUCCESS_RESULT = 42;

// The program associated with the file `file` (taken from `directory` when relative; null: the
// current directory): the file itself when it is a program (".exe", ".com"); otherwise the program
// of its type's "open" command: HKEY_CLASSES_ROOT\.<extension> names a class, and the class's
// shell\open\command holds the command line whose first token (quoted or up to a blank, with
// %NAME% expanded) is the program. `result` (MAX_PATH characters) receives its Windows path; the
// result is above 32. 2 (SE_ERR_FNF) when the file does not exist, 3 when its folder does not,
// 31 (SE_ERR_NOASSOC) when its type has no such command; `result` is then empty.
HINSTANCE FindExecutableW(LPCWSTR file, LPCWSTR directory, LPWSTR result);

// Opens `file` with the verb "open" (null means the same; other verbs give SE_ERR_NOASSOC): a
// program runs with `parameters` as its arguments; a document runs its type's "open" command (as
// FindExecutableW finds it) with "%1" in that command replaced by the document's path.
// A relative file is taken from `directory` (null: the current directory), which is also the new
// process's current directory. `owner` and `show` are accepted: the layer shows no window of its
// own. Returns a value above 32 on success, otherwise SE_ERR_FNF, SE_ERR_PNF, SE_ERR_ACCESSDENIED,
// ERROR_BAD_FORMAT or SE_ERR_NOASSOC, with the Win32 error as last error.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);

// ---- The notification area ----------------------------------------------------------------------
// The session's desktop keeps the icons; a process's icons are announced again when its
// connection to a desktop that started anew comes back, and a desktop that starts again posts the
// registered message "TaskbarCreated" to every top-level window, as a restarted shell does.

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;

// Which members of the data a call sets.
constexpr UINT NIF_MESSAGE = 0x01;  // uCallbackMessage
constexpr UINT NIF_ICON = 0x02;     // hIcon
constexpr UINT NIF_TIP = 0x04;      // szTip
constexpr UINT NIF_STATE = 0x08;    // dwState within dwStateMask
constexpr UINT NIF_INFO = 0x10;     // the balloon: szInfo (empty: none), szInfoTitle, uTimeout, dwInfoFlags

// The one state: the icon is kept but not shown.
constexpr DWORD NIS_HIDDEN = 0x01;

// The balloon's icon (dwInfoFlags).
constexpr DWORD NIIF_NONE = 0;
constexpr DWORD NIIF_INFO = 1;
constexpr DWORD NIIF_WARNING = 2;
constexpr DWORD NIIF_ERROR = 3;

// The callback message's lParam for the balloon: the user clicked it, or it went unanswered.
constexpr LPARAM NIN_BALLOONTIMEOUT = WM_USER + 4;
constexpr LPARAM NIN_BALLOONUSERCLICK = WM_USER + 5;

// A balloon stays between these (uTimeout is brought into them, as the shell does).
constexpr UINT BALLOON_MIN_TIMEOUT_MS = 10000;
constexpr UINT BALLOON_MAX_TIMEOUT_MS = 30000;

// The data of the Windows 2000 layout. Its size on the 32-bit Windows the program was written for
// is NOTIFYICONDATAW_V2_SIZE; cbSize may say that or this structure's own size.
struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;               // the window that gets the callback message
    UINT uID;                // the icon's number among that window's icons
    UINT uFlags;
    UINT uCallbackMessage;   // sent with wParam uID and lParam the mouse message (WM_LBUTTONDOWN ...)
    HICON hIcon;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    UINT uTimeout;           // the balloon's time, in milliseconds
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;       // NIIF_*
};
constexpr DWORD NOTIFYICONDATAW_V2_SIZE = 936;

// Adds, changes or removes the icon (hWnd, uID) of a window of the process. The texts are taken up
// to their terminator (at most the array's size less one); a null hIcon shows no image. NIM_ADD needs an icon not yet there,
// NIM_MODIFY and NIM_DELETE one that is. FALSE on failure with: 87 for a null data, another size,
// other flags or states, a balloon kind beyond NIIF_ERROR, an icon that is no icon, or a message
// other than the three; 1400 for a window that is not the process's; 183 (ERROR_ALREADY_EXISTS) to
// add an icon twice; 1168 (ERROR_NOT_FOUND) to change or remove one never added; the desktop's
// start error when no desktop runs or can be started. A failure injected by a test
// (os/WindowsTesting.h) changes nothing and leaves the last error 0, as a shell too busy to answer
// in time does.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

}  // namespace os
