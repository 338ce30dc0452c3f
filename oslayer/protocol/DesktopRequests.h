#pragma once
// The protocol between a session's processes and its desktop, oslayer-desktop, and between the
// processes themselves for posted window messages.
//
// Places: <machine>/sessions/<n>/ holds the desktop's socket, its lock (held by the running
// desktop; its holder is the desktop's pid), its log, the registered-message table and, in
// windows/, one datagram socket per process that has windows (named by the pid).
//
// A process holds one Unix stream connection to the desktop's socket, made by the first call that
// needs the desktop; the desktop learns the process's account and pid from the socket (SO_PEERCRED),
// so no request says who sends it. Frames are those of Protocol.h. A request body is the 16-bit
// kind and the kind's fields, described once in a struct below (MessageCoding.h). Requests marked
// NOTICE get no reply (a window's announcement goes out without waiting); every other request gets
// one, in the order of the requests.
//
// What the desktop sends a process begins with a DesktopFrame byte: a reply (the 32-bit Win32
// status and the reply's fields) or a posted message for one of the process's windows (PostedMessage).
// The desktop never waits on a process: what it sends waits in a bounded queue per connection, and a
// process that lets it overflow is disconnected.
//
// A message posted to another process's window is a datagram of PostedMessage's fields to that
// process's socket in windows/. Values only travel: a message whose parameters would point into
// the sender's memory is refused before it is sent.
#include <cstdint>
#include <string>

#include "protocol/MessageCoding.h"

namespace os::protocol {

// Checked by DesktopHello: a process refuses a desktop built with other messages.
constexpr std::uint32_t DESKTOP_PROTOCOL_VERSION = 2;

constexpr const char* SESSIONS_FOLDER = "sessions";
constexpr const char* DESKTOP_SOCKET_FILE = "desktop.sock";
// Held (fcntl write lock) by the running desktop for its whole life; its holder is the desktop's pid.
constexpr const char* DESKTOP_LOCK_FILE = "desktop.lock";
constexpr const char* DESKTOP_LOG_FILE = "desktop.log";
constexpr const char* REGISTERED_MESSAGES_FILE = "registered-messages";
constexpr const char* WINDOW_SOCKETS_FOLDER = "windows";
// The address of the desktop's view for browsers, with its token; only the session's account may
// read it.
constexpr const char* BROWSER_URL_FILE = "browser-url";

// What the desktop keeps waiting for one connection before it gives the process up.
constexpr std::size_t MAX_QUEUED_FRAMES_PER_CLIENT = 1024;
constexpr std::size_t MAX_QUEUED_BYTES_PER_CLIENT = 8 * 1024 * 1024;
// What one process may keep on the desktop.
constexpr std::size_t MAX_WINDOWS_PER_CLIENT = 4096;
constexpr std::size_t MAX_CLASS_NAME_CHARACTERS = 256;
constexpr std::size_t MAX_TITLE_CHARACTERS = 4096;
// An action or a state sent as JSON text.
constexpr std::size_t MAX_JSON_BYTES = 1024 * 1024;
// A dialog's page or patch as JSON text: a large table's page is more than an action, and still
// fits a frame.
constexpr std::size_t MAX_DIALOG_MESSAGE_BYTES = 3 * 1024 * 1024;

inline std::string sessionFolder(const std::string& machineFolder, std::uint32_t session) {
    return machineFolder + "/" + SESSIONS_FOLDER + "/" + std::to_string(session);
}
inline std::string desktopSocketPath(const std::string& sessionFolder) {
    return sessionFolder + "/" + DESKTOP_SOCKET_FILE;
}
inline std::string desktopLockPath(const std::string& sessionFolder) { return sessionFolder + "/" + DESKTOP_LOCK_FILE; }
inline std::string windowSocketPath(const std::string& sessionFolder, std::uint32_t pid) {
    return sessionFolder + "/" + WINDOW_SOCKETS_FOLDER + "/" + std::to_string(pid);
}

// Shell: what became of the process's boxes, menus and icons (ShellEvent, ShellRequests.h).
// Dialog: the person's input for one of the process's HTML dialogs (DialogInputFrame).
enum class DesktopFrame : std::uint8_t { Reply = 1, Post = 2, Shell = 3, Dialog = 4 };

// A window handle on the wire: the owner's pid in the high 32 bits, its serial in the low ones.
using WireWindow = std::uint64_t;
constexpr std::uint32_t ownerOfWindow(WireWindow window) { return static_cast<std::uint32_t>(window >> 32); }

// A message for a window: what the desktop posts to a process, and what one process posts to
// another's window through its datagram socket.
struct PostedMessage {
    WireWindow window = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    template <class Field> void fields(Field&& field) { field(window); field(message); field(wParam); field(lParam); }
};

// The first request on every connection. `again` says the process had announced its windows to an
// earlier desktop of the session (the desktop posts "TaskbarCreated" to those it announces again).
struct DesktopHelloRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopHello;
    std::uint32_t clientVersion = DESKTOP_PROTOCOL_VERSION;
    template <class Field> void fields(Field&& field) { field(clientVersion); }

    struct Reply {
        std::uint32_t desktopVersion = 0;
        std::uint32_t desktopPid = 0;
        template <class Field> void fields(Field&& field) { field(desktopVersion); field(desktopPid); }
    };
};

// A top-level window of the sender as it is now: sent when it is made, and when its title, shown
// state or place change. `again` marks a window announced once more to a desktop that started
// after the one it was first announced to. `caption`: its style asks for a title bar (WS_CAPTION);
// a window without one draws whatever heads it itself.
struct WindowShownNotice {
    static constexpr RequestKind KIND = RequestKind::DesktopWindowShown;
    static constexpr bool NOTICE = true;
    WireWindow window = 0;
    std::wstring className;
    std::wstring title;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool visible = false;
    bool again = false;
    bool caption = false;
    template <class Field> void fields(Field&& field) {
        field(window); field(className); field(title); field(x); field(y); field(width); field(height);
        field(visible); field(again); field(caption);
    }
    using Reply = NoFields;
};

struct WindowGoneNotice {
    static constexpr RequestKind KIND = RequestKind::DesktopWindowGone;
    static constexpr bool NOTICE = true;
    WireWindow window = 0;
    template <class Field> void fields(Field&& field) { field(window); }
    using Reply = NoFields;
};

// FindWindowW across the session: the first top-level window whose class and title match (without
// regard to case for the class, exactly for the title); a name left out matches any. 0: none.
struct FindWindowRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopFindWindow;
    bool byClass = false;
    std::wstring className;
    bool byTitle = false;
    std::wstring title;
    template <class Field> void fields(Field&& field) { field(byClass); field(className); field(byTitle); field(title); }

    struct Reply {
        WireWindow window = 0;
        template <class Field> void fields(Field&& field) { field(window); }
    };
};

// WTSRegisterSessionNotification and its undo for a window of the sender.
struct RegisterSessionRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopRegisterSession;
    WireWindow window = 0;
    template <class Field> void fields(Field&& field) { field(window); }
    using Reply = NoFields;
};

struct UnregisterSessionRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopUnregisterSession;
    WireWindow window = 0;
    template <class Field> void fields(Field&& field) { field(window); }
    using Reply = NoFields;
};

// The session's state as JSON text (UTF-8), as oslayer-machine desktop prints it.
struct DesktopStateRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopState;
    template <class Field> void fields(Field&&) {}

    struct Reply {
        std::string json;
        template <class Field> void fields(Field&& field) { field(json); }
    };
};

// An action of the person at the desktop, as JSON text; the reply is {"ok":true} or
// {"error":"..."}.
struct DesktopActRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopAct;
    std::string json;
    template <class Field> void fields(Field&& field) { field(json); }

    struct Reply {
        std::string json;
        template <class Field> void fields(Field&& field) { field(json); }
    };
};

// A link the person may follow: what the machine's help viewer or web browser was asked to open,
// which the desktop shows instead of opening it itself. `target` is an http or https address or the
// Windows path of a file of the machine; `label` the text shown (empty: the target). Refused with
// 87 (ERROR_INVALID_PARAMETER) for any other target.
struct ShowLinkRequest {
    static constexpr RequestKind KIND = RequestKind::DesktopShowLink;
    std::wstring target;
    std::wstring label;
    template <class Field> void fields(Field&& field) { field(target); field(label); }
    using Reply = NoFields;
};

// A page of one of the sender's HTML dialogs, or a patch of it: a "dialog.document" or
// "dialog.patch" message (protocol/HtmlDialogMessages.h) as JSON text, whose "window" is `window`.
// The desktop hands it to the browsers as it comes.
struct DialogMessageNotice {
    static constexpr RequestKind KIND = RequestKind::DesktopDialogMessage;
    static constexpr bool NOTICE = true;
    WireWindow window = 0;
    std::string json;
    template <class Field> void fields(Field&& field) { field(window); field(json); }
    using Reply = NoFields;
};

// What the desktop sends a process for one of its HTML dialogs after DesktopFrame::Dialog: a
// "dialog.event" action (HtmlDialogMessages.h) as JSON text, already checked by the desktop.
struct DialogInputFrame {
    WireWindow window = 0;
    std::string json;
    template <class Field> void fields(Field&& field) { field(window); field(json); }
};

template <class Request, class = void>
constexpr bool isNotice = false;
template <class Request>
constexpr bool isNotice<Request, std::void_t<decltype(Request::NOTICE)>> = Request::NOTICE;

}  // namespace os::protocol
