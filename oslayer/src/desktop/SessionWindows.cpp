// The session's windows as the process sees them through its desktop: its top-level windows
// announced, FindWindowW across the session's processes, messages posted to another process's
// window, and the desktop's side of session notifications.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/DesktopEntry.h"
#include "base/Machine.h"
#include "base/ObjectNamespace.h"
#include "desktop/DesktopLink.h"
#include "desktop/WindowSocket.h"
#include "machine-core/ServerProcess.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/Windows.h"

namespace os {

namespace {

// Pids the host hands out stay below this (PID_MAX_LIMIT); handles above it are the special ones.
constexpr std::uint32_t LARGEST_PID = 4194304;

// System messages whose lParam points at the sender's data: they cannot cross to another process.
bool carriesPointer(UINT message) {
    return message == WM_CREATE || message == WM_SETTEXT || message == WM_GETTEXT || message == WM_COPYDATA ||
           message == WM_NCCREATE;
}

DWORD errorOfSend(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EAGAIN:
    case ENOBUFS: return ERROR_NOT_ENOUGH_QUOTA;
    default: return ERROR_INVALID_WINDOW_HANDLE;
    }
}

// One unbound datagram socket serves every post of the process; sendto on it is safe from any thread.
int postingSocket() {
    static const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd;
}

}  // namespace

namespace detail {

bool isOtherProcessWindow(HWND window) {
    const protocol::WireWindow wire = wireWindow(window);
    const std::uint32_t pid = protocol::ownerOfWindow(wire);
    return pid != 0 && pid <= LARGEST_PID && pid != static_cast<std::uint32_t>(::getpid()) &&
           (wire & 0xFFFFFFFFu) != 0;
}

void topLevelWindowChanged(HWND window) {
    TopLevelWindow description;
    if (!describeTopLevelWindow(window, description)) return;
    DesktopLink& link = DesktopLink::instance();
    if (!link.openWindowSocket()) return;
    link.watchWindowSocketFromThisThread();
    protocol::WindowShownNotice notice = windowShownNotice(description, false);
    link.notice(protocol::requestMessage(notice), true);
}

void topLevelWindowGone(HWND window) {
    protocol::WindowGoneNotice notice;
    notice.window = wireWindow(window);
    DesktopLink::instance().notice(protocol::requestMessage(notice), false);
}

DWORD postToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (carriesPointer(message)) return ERROR_MESSAGE_SYNC_ONLY;
    const char* root = std::getenv(MACHINE_ROOT_VARIABLE);
    if (root == nullptr || *root == '\0') return ERROR_INVALID_WINDOW_HANDLE;
    const protocol::WireWindow wire = wireWindow(window);
    const std::string path =
        protocol::windowSocketPath(protocol::sessionFolder(root, currentSession()), protocol::ownerOfWindow(wire));
    const protocol::PostedMessage posted{wire, message, static_cast<std::uint64_t>(wParam),
                                         static_cast<std::int64_t>(lParam)};
    if (postingSocket() < 0) return ERROR_NOT_ENOUGH_MEMORY;
    return protocol::sendUnixDatagram(postingSocket(), path, postedMessageDatagram(posted)) ? 0 : errorOfSend(errno);
}

DWORD callDesktop(const protocol::MessageWriter& request, protocol::MessageReader& reply) {
    return DesktopLink::instance().call(request, reply);
}

void noticeDesktop(const protocol::MessageWriter& notice, bool connectFirst) {
    DesktopLink::instance().notice(notice, connectFirst);
}

void addDesktopConnectHook(std::function<void()> hook) { DesktopLink::instance().addConnectHook(std::move(hook)); }

namespace {

// Outside a machine there is no desktop: the process keeps its registrations to itself.
template <class Request>
DWORD tellDesktopOfRegistration(HWND window) {
    if (!DesktopLink::instance().inMachine()) return 0;
    Request request;
    request.window = wireWindow(window);
    protocol::NoFields none;
    try {
        return DesktopLink::instance().call(request, none);
    } catch (const std::exception&) {
        return RPC_S_SERVER_UNAVAILABLE;
    }
}

}  // namespace

DWORD registerSessionWindow(HWND window) {
    return tellDesktopOfRegistration<protocol::RegisterSessionRequest>(window);
}

DWORD unregisterSessionWindow(HWND window) {
    return tellDesktopOfRegistration<protocol::UnregisterSessionRequest>(window);
}

}  // namespace detail

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    // A class given as an atom (MAKEINTATOM) is not kept by the desktop.
    if (className != nullptr && reinterpret_cast<std::uintptr_t>(className) < 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    protocol::FindWindowRequest request;
    request.byClass = className != nullptr;
    if (className != nullptr) request.className = className;
    request.byTitle = windowName != nullptr;
    if (windowName != nullptr) request.title = windowName;
    if (request.className.size() > protocol::MAX_CLASS_NAME_CHARACTERS ||
        request.title.size() > protocol::MAX_TITLE_CHARACTERS) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    protocol::FindWindowRequest::Reply reply;
    DWORD status;
    try {
        status = detail::DesktopLink::instance().call(request, reply);
    } catch (const std::exception&) {
        status = RPC_S_SERVER_UNAVAILABLE;
    }
    if (status != 0) {
        SetLastError(status);
        return nullptr;
    }
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(reply.window));
}

}  // namespace os
