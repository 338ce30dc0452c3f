#pragma once
// The session seen and used in a web browser: an HTTP and WebSocket server on the desktop's
// io_context (single thread), bound to 127.0.0.1 on a free port. A browser opens url(), whose
// fragment holds the token; the page keeps it for the tab and shows it as its WebSocket's first
// message, and then gets the session's state and every change, and sends back what the person does
// (SessionView::act). Several browsers may watch at once and see the same.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "SessionView.h"
#include "web/BrowserSources.h"

namespace boost::asio {
class io_context;
}

namespace os::desktop::web {

class BrowserHub;

// How long a connection that has not shown the token is given to send its request, or a WebSocket
// its first message, before it is closed: anyone on the machine may connect.
constexpr std::chrono::milliseconds PENDING_TIMEOUT = std::chrono::seconds(5);

class BrowserView {
public:
    // Listens at once and writes url() into `folder`/"browser-url", readable only by the session's
    // account. The address a desktop of the session wrote there before is taken again where its
    // port is free, so that the browsers' tabs that hold it find the session again. `session` and
    // `sources` must outlive the view; `log` takes the lines worth a person's look (failures to
    // accept); a test may give a `pendingTimeout` of its own. Throws (std::system_error, boost's
    // system_error) when it cannot listen or write the file.
    BrowserView(boost::asio::io_context& io, SessionView& session, const BrowserSources& sources,
                const std::filesystem::path& folder, std::function<void(const std::string&)> log,
                std::chrono::milliseconds pendingTimeout = PENDING_TIMEOUT);
    // Stops listening and closes the browsers' connections.
    ~BrowserView();
    // Stops listening and says goodbye to the browsers (their pages tell the person the session
    // ended); `done` runs on the io_context once they have taken it, within a second.
    void end(std::function<void()> done);
    BrowserView(const BrowserView&) = delete;
    BrowserView& operator=(const BrowserView&) = delete;

    unsigned short port() const;
    // "http://127.0.0.1:PORT/#token=<32 hex digits>"
    std::string url() const;

private:
    std::shared_ptr<BrowserHub> hub_;
};

}  // namespace os::desktop::web
