/*
 * Registers the router's handlers for the session's windows: the hello with its version check,
 * notices of windows shown and gone, FindWindow, registration for session changes, and the
 * desktop's state and actions as JSON text. Each handler checks what the process sent before it
 * touches SessionState. A window it names must carry its own pid, texts have upper bounds, and a
 * failed check throws ProtocolError. Handlers with a reply return a Windows-style status, while
 * notices return nothing. Every handler captures the state by reference, so the state must outlive
 * the router.
 */
#include "WindowRequests.h"

#include <unistd.h>

#include "DesktopLog.h"
#include "os/Errors.h"
#include "os/Text.h"
#include "machine-core/RegisteredMessageTable.h"

namespace os::desktop {

using protocol::ProtocolError;

namespace {

// The windows a process names must be its own: its pid in the handle's high half.
void checkOwnWindow(const ClientConnection& client, protocol::WireWindow window) {
    // For example, a handle with the sender's pid in the high 32 bits and a nonzero low half
    // passes; the same pid with a low half of 0 is refused, as is any handle that carries another
    // pid.
    if (protocol::ownerOfWindow(window) != client.pid() || (window & 0xFFFFFFFFu) == 0)
        throw ProtocolError("a window that is not the sender's");
}

// The limit counts wchar_t elements of the text, not bytes.
void checkText(const std::wstring& text, std::size_t limit, const char* what) {
    if (text.size() > limit) throw ProtocolError(std::string(what) + " too long");
}

}  // namespace

void addWindowRequests(RequestRouter& router, SessionState& state) {
    router.add<protocol::DesktopHelloRequest>(
        [](ClientConnection& client, protocol::DesktopHelloRequest& request, protocol::DesktopHelloRequest::Reply& reply) {
            // The version and pid are set before the version check, whichever status follows, and
            // only a client of the same version is marked greeted.
            reply.desktopVersion = protocol::DESKTOP_PROTOCOL_VERSION;
            reply.desktopPid = static_cast<std::uint32_t>(::getpid());
            if (request.clientVersion != protocol::DESKTOP_PROTOCOL_VERSION) return DWORD{ERROR_NOT_SUPPORTED};
            client.setGreeted();
            return DWORD{ERROR_SUCCESS};
        });
    // Every check comes before showWindow, so a notice that fails any of them leaves the session's
    // windows as they were.
    router.add<protocol::WindowShownNotice>([&state](ClientConnection& client, protocol::WindowShownNotice& notice) {
        checkOwnWindow(client, notice.window);
        if (notice.className.empty()) throw ProtocolError("a window without a class");
        checkText(notice.className, protocol::MAX_CLASS_NAME_CHARACTERS, "class name");
        checkText(notice.title, protocol::MAX_TITLE_CHARACTERS, "title");
        if (notice.width < 0 || notice.height < 0) throw ProtocolError("a window of negative size");
        if (!state.showWindow(client.shared_from_this(), notice)) throw ProtocolError("too many windows");
        // A window announced again has known an earlier desktop: this one is a shell that started
        // again, which every top-level window learns from "TaskbarCreated".
        if (notice.again) {
            try {
                // A failed lookup is only logged: the window is already shown, and the notice must
                // not fail for it. A number of 0 is taken as none, and nothing is posted.
                const std::uint32_t taskbarCreated =
                    detail::registeredMessageNumber(state.sessionFolder(), L"TaskbarCreated");
                if (taskbarCreated != 0) state.post(notice.window, taskbarCreated, 0, 0);
            } catch (const std::runtime_error& failure) {
                logLine(std::string("cannot post \"TaskbarCreated\": ") + failure.what());
            }
        }
    });
    // A process can forget only its own windows; the same pid check as for showing applies.
    router.add<protocol::WindowGoneNotice>([&state](ClientConnection& client, protocol::WindowGoneNotice& notice) {
        checkOwnWindow(client, notice.window);
        state.forgetWindow(notice.window);
    });
    // Any process may search for any window, so there is no ownership check, only bounds on the
    // texts. A window of 0 means none was found and is answered as ERROR_FILE_NOT_FOUND.
    router.add<protocol::FindWindowRequest>(
        [&state](ClientConnection&, protocol::FindWindowRequest& request, protocol::FindWindowRequest::Reply& reply) {
            checkText(request.className, protocol::MAX_CLASS_NAME_CHARACTERS, "class name");
            checkText(request.title, protocol::MAX_TITLE_CHARACTERS, "title");
            reply.window = state.findWindow(request);
            return reply.window == 0 ? DWORD{ERROR_FILE_NOT_FOUND} : DWORD{ERROR_SUCCESS};
        });
    router.add<protocol::RegisterSessionRequest>(
        [&state](ClientConnection& client, protocol::RegisterSessionRequest& request, protocol::NoFields&) {
            checkOwnWindow(client, request.window);
            state.registerForSessionChanges(client.shared_from_this(), request.window);
            return DWORD{ERROR_SUCCESS};
        });
    router.add<protocol::UnregisterSessionRequest>(
        [&state](ClientConnection& client, protocol::UnregisterSessionRequest& request, protocol::NoFields&) {
            checkOwnWindow(client, request.window);
            state.unregisterForSessionChanges(request.window);
            return DWORD{ERROR_SUCCESS};
        });
    // jsonText replaces text that is not valid UTF-8, so a window title holding any bytes still
    // gives a reply.
    router.add<protocol::DesktopStateRequest>(
        [&state](ClientConnection&, protocol::DesktopStateRequest&, protocol::DesktopStateRequest::Reply& reply) {
            reply.json = jsonText(state.snapshot());
            return DWORD{ERROR_SUCCESS};
        });
    router.add<protocol::DesktopActRequest>(
        [&state](ClientConnection&, protocol::DesktopActRequest& request, protocol::DesktopActRequest::Reply& reply) {
            // The size is checked before parsing. Parsing with exceptions off gives a discarded
            // value for text that is not JSON, which is answered as an error inside the JSON
            // reply, so the request itself still returns success.
            if (request.json.size() > protocol::MAX_JSON_BYTES) throw ProtocolError("an action too long");
            nlohmann::json action = nlohmann::json::parse(request.json, nullptr, false);
            nlohmann::json result = action.is_discarded() ? nlohmann::json{{"error", "the action is not JSON"}}
                                                          : state.act(action);
            reply.json = jsonText(result);
            return DWORD{ERROR_SUCCESS};
        });
}

}  // namespace os::desktop
