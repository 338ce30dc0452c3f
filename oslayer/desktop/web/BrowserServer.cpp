// The browser view's HTTP and WebSocket server. Boost.Beast lives in this file only: it compiles
// slowly, and nothing else needs to see it.
#include "web/BrowserView.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "BrowserAccess.h"
#include "DialogPages.h"
#include "PageFiles.h"
#include "ResourcePaths.h"

namespace os::desktop::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

constexpr std::size_t MAX_REQUEST_HEADER = 16 * 1024;
constexpr std::size_t MAX_REQUEST_BODY = 16 * 1024;
// A dialog event carries the values of all the page's inputs.
constexpr std::size_t MAX_BROWSER_MESSAGE = 1024 * 1024;
// A browser that falls this far behind is disconnected rather than let the desktop's memory grow;
// its page connects again and gets the whole state.
constexpr std::size_t MAX_QUEUED_MESSAGES = 20000;
constexpr auto REQUEST_TIMEOUT = std::chrono::seconds(30);

const char* const COOKIE_NAME = "sid";
const char* const PAGE_POLICY = "default-src 'self'; script-src 'self'; frame-ancestors 'self'";
// A dialog's frame runs the page's own inline handlers, but is an origin of its own (no cookie, no
// parent's document), may not submit, open windows or connect anywhere.
const char* const FRAME_POLICY =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self'; connect-src 'none'; frame-ancestors 'self'; sandbox allow-scripts";
const char* const ERROR_POLICY = "default-src 'none'; frame-ancestors 'none'";

// What a person can do in the browser; session changes and other actions come from elsewhere.
const std::set<std::string> BROWSER_ACTIONS = {
    "icon.click", "icon.doubleclick", "icon.rightclick", "balloon.click", "balloon.timeout",
    "menu.choose", "menu.dismiss", "box.answer", "window.close", "window.activate",
    "dialog.event", "dialog.ack", "dialog.echo", "chooser.show", "chooser.choose", "chooser.cancel"};

std::string_view text(beast::string_view view) { return {view.data(), view.size()}; }

std::string dumpJson(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string contentTypeOf(const std::filesystem::path& file) {
    static const std::map<std::string, std::string> types = {
        {".png", "image/png"}, {".gif", "image/gif"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
        {".bmp", "image/bmp"}, {".ico", "image/x-icon"}, {".svg", "image/svg+xml"},
        {".css", "text/css; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"}, {".html", "text/html; charset=utf-8"}};
    std::string extension = file.extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto found = types.find(extension);
    return found == types.end() ? "application/octet-stream" : found->second;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The steps of a path after `prefix` ("/frame/" -> {"cap", "index.html"}); the last takes the rest.
std::vector<std::string> splitSteps(std::string_view path, std::size_t count) {
    std::vector<std::string> steps;
    while (steps.size() + 1 < count) {
        std::size_t slash = path.find('/');
        if (slash == std::string_view::npos) {
            break;
        }
        steps.emplace_back(path.substr(0, slash));
        path.remove_prefix(slash + 1);
    }
    steps.emplace_back(path);
    return steps;
}

}  // namespace

class BrowserSocket;

class BrowserHub : public std::enable_shared_from_this<BrowserHub> {
public:
    BrowserHub(boost::asio::io_context& io, SessionView& session, const BrowserSources& sources)
        : acceptor_(io), session_(session), sources_(sources), token_(newSecret()), cookie_(newSecret()),
          dialogs_(newSecret) {
        tcp::endpoint loopback(boost::asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(loopback.protocol());
        acceptor_.set_option(tcp::acceptor::reuse_address(true));
        acceptor_.bind(loopback);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
    }

    void start() {
        std::weak_ptr<BrowserHub> weak = weak_from_this();
        session_.setChangeListener([weak](const nlohmann::json& change) {
            if (auto hub = weak.lock()) {
                hub->changed(change);
            }
        });
        accept();
    }

    void stop();

    unsigned short port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_; }

    Response answer(const Request& request);
    bool mayOpenSocket(const Request& request) const;
    void joined(const std::shared_ptr<BrowserSocket>& socket);
    void left(BrowserSocket* socket) { sockets_.erase(socket); }
    void fromBrowser(BrowserSocket& socket, const std::string& text);

private:
    void accept();
    void changed(const nlohmann::json& change);
    void broadcast(const std::string& text, const BrowserSocket* except = nullptr);
    bool hasCookie(const Request& request) const;
    Response frameFile(const Request& request, std::string_view rest, bool withCookie);
    Response resourceFile(const Request& request, std::string_view rest);
    Response pageResource(const Request& request, const DialogPage& page, std::string_view indexAndName);

    tcp::acceptor acceptor_;
    SessionView& session_;
    const BrowserSources& sources_;
    const std::string token_;
    const std::string cookie_;
    unsigned short port_ = 0;
    bool stopped_ = false;
    DialogPages dialogs_;
    std::map<BrowserSocket*, std::weak_ptr<BrowserSocket>> sockets_;
};

namespace {

Response makeResponse(const Request& request, http::status status, std::string contentType, std::string body) {
    Response response(status, request.version());
    response.set(http::field::server, "oslayer-desktop");
    response.set(http::field::content_type, contentType);
    response.set(http::field::cache_control, "no-store");
    response.set("Referrer-Policy", "no-referrer");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

Response refusal(const Request& request, http::status status) {
    Response response = makeResponse(request, status, "text/plain; charset=utf-8", std::string(http::obsolete_reason(status)) + "\n");
    response.set("Content-Security-Policy", ERROR_POLICY);
    return response;
}

}  // namespace

class BrowserSocket : public std::enable_shared_from_this<BrowserSocket> {
public:
    BrowserSocket(tcp::socket&& socket, std::shared_ptr<BrowserHub> hub) : ws_(std::move(socket)), hub_(std::move(hub)) {}

    void accept(Request request) {
        request_ = std::move(request);
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(MAX_BROWSER_MESSAGE);
        ws_.async_accept(request_, [self = shared_from_this()](beast::error_code error) {
            if (!error) {
                self->hub_->joined(self);
                self->read();
            }
        });
    }

    void send(std::string text) {
        if (closed_) {
            return;
        }
        if (queue_.size() >= MAX_QUEUED_MESSAGES) {
            close();
            return;
        }
        queue_.push_back(std::move(text));
        if (!writing_) {
            writeNext();
        }
    }

    void close() {
        closed_ = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) {
                self->hub_->left(self.get());
                return;
            }
            std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            self->hub_->fromBrowser(*self, text);
            self->read();
        });
    }

    void writeNext() {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(boost::asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->queue_.pop_front();
            if (error) {
                self->close();
                return;
            }
            if (self->queue_.empty()) {
                self->writing_ = false;
            } else {
                self->writeNext();
            }
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    std::shared_ptr<BrowserHub> hub_;
    Request request_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool writing_ = false;
    bool closed_ = false;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(tcp::socket&& socket, std::shared_ptr<BrowserHub> hub) : stream_(std::move(socket)), hub_(std::move(hub)) {}

    void read() {
        parser_.emplace();
        parser_->header_limit(MAX_REQUEST_HEADER);
        parser_->body_limit(MAX_REQUEST_BODY);
        stream_.expires_after(REQUEST_TIMEOUT);
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->onRead(error);
        });
    }

private:
    void onRead(beast::error_code error) {
        if (error) {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
            return;
        }
        Request request = parser_->release();
        if (websocket::is_upgrade(request) && hub_->mayOpenSocket(request)) {
            stream_.expires_never();
            std::make_shared<BrowserSocket>(stream_.release_socket(), hub_)->accept(std::move(request));
            return;
        }
        Response response = websocket::is_upgrade(request) ? refusal(request, http::status::forbidden) : hub_->answer(request);
        auto held = std::make_shared<Response>(std::move(response));
        http::async_write(stream_, *held, [self = shared_from_this(), held](beast::error_code error, std::size_t) {
            if (error || held->need_eof()) {
                beast::error_code ignored;
                self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                return;
            }
            self->read();
        });
    }

    beast::tcp_stream stream_;
    std::shared_ptr<BrowserHub> hub_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

void BrowserHub::accept() {
    acceptor_.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
        if (self->stopped_) {
            return;
        }
        if (!error) {
            // Live changes are small messages written one after another: without this the second
            // waits for the browser's delayed acknowledgement of the first (tens of milliseconds).
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpConnection>(std::move(socket), self)->read();
        }
        self->accept();
    });
}

void BrowserHub::stop() {
    stopped_ = true;
    session_.setChangeListener({});
    beast::error_code ignored;
    acceptor_.close(ignored);
    for (auto& [raw, weak] : sockets_) {
        if (auto socket = weak.lock()) {
            socket->close();
        }
    }
    sockets_.clear();
}

bool BrowserHub::hasCookie(const Request& request) const {
    auto header = request.find(http::field::cookie);
    if (header == request.end()) {
        return false;
    }
    std::optional<std::string> value = cookieValue(text(header->value()), COOKIE_NAME);
    return value && sameSecret(*value, cookie_);
}

bool BrowserHub::mayOpenSocket(const Request& request) const {
    auto origin = request.find(http::field::origin);
    return !stopped_ && isOwnHost(text(request[http::field::host]), port_) && request.target() == "/ws" &&
           origin != request.end() && isOwnOrigin(text(origin->value()), port_) && hasCookie(request);
}

Response BrowserHub::answer(const Request& request) {
    if (stopped_ || !isOwnHost(text(request[http::field::host]), port_)) {
        return refusal(request, http::status::forbidden);
    }
    std::string_view target = text(request.target());
    std::string_view path = target.substr(0, target.find('?'));
    bool withCookie = hasCookie(request);
    if (request.method() != http::verb::get) {
        return refusal(request, withCookie ? http::status::method_not_allowed : http::status::forbidden);
    }
    if (std::optional<std::string> token = queryParameter(target, "token"); token && path == "/") {
        if (!sameSecret(*token, token_)) {
            return refusal(request, http::status::forbidden);
        }
        Response response = makeResponse(request, http::status::found, "text/plain; charset=utf-8", "");
        response.set(http::field::location, "/");
        response.set(http::field::set_cookie, std::string(COOKIE_NAME) + "=" + cookie_ + "; Path=/; HttpOnly; SameSite=Strict");
        return response;
    }
    // Requests from inside a dialog's frame carry no cookie: its capability alone grants them.
    if (path.substr(0, 7) == "/frame/") {
        return frameFile(request, path.substr(7), withCookie);
    }
    if (path.substr(0, 5) == "/res/") {
        return resourceFile(request, path.substr(5));
    }
    if (!withCookie) {
        return refusal(request, http::status::forbidden);
    }
    if (path == "/") {
        path = "/desktop.html";
    }
    if (path.substr(0, 6) == "/icon/") {
        std::optional<std::string> image = sources_.iconImage(std::string(path.substr(1)));
        return image ? makeResponse(request, http::status::ok, "image/x-icon", std::move(*image)) : refusal(request, http::status::not_found);
    }
    const PageFile* file = findPageFile(path.substr(1));
    if (file == nullptr || file->name == "frame.js") {
        return refusal(request, http::status::not_found);
    }
    Response response = makeResponse(request, http::status::ok, std::string(file->contentType), std::string(file->bytes));
    response.set("Content-Security-Policy", PAGE_POLICY);
    return response;
}

Response BrowserHub::frameFile(const Request& request, std::string_view rest, bool withCookie) {
    std::vector<std::string> steps = splitSteps(rest, 2);
    const DialogPage* page = steps.size() == 2 ? dialogs_.byCapability(steps[0]) : nullptr;
    if (page == nullptr) {
        return refusal(request, withCookie ? http::status::not_found : http::status::forbidden);
    }
    if (steps[1] == "index.html") {
        // The page starts this request, so it carries the cookie; nobody else gets the document.
        if (!withCookie) {
            return refusal(request, http::status::forbidden);
        }
        Response response = makeResponse(request, http::status::ok, "text/html; charset=utf-8", page->html);
        response.set("Content-Security-Policy", FRAME_POLICY);
        return response;
    }
    if (steps[1] == "frame.js") {
        const PageFile* script = findPageFile("frame.js");
        std::string origin = "http://127.0.0.1:" + std::to_string(port_);
        return makeResponse(request, http::status::ok, std::string(script->contentType),
                            "const vqParentOrigin = \"" + origin + "\";\nconst vqContextMenus = " +
                                dumpJson(page->contextMenus) + ";\n" + std::string(script->bytes));
    }
    // The host's own addresses of the page's resources, relative to the frame's document.
    if (steps[1].substr(0, 4) == "res/") {
        return pageResource(request, *page, std::string_view(steps[1]).substr(4));
    }
    return refusal(request, http::status::not_found);
}

Response BrowserHub::resourceFile(const Request& request, std::string_view rest) {
    std::vector<std::string> steps = splitSteps(rest, 2);
    const DialogPage* page = steps.size() == 2 ? dialogs_.byCapability(steps[0]) : nullptr;
    if (page == nullptr) {
        return refusal(request, hasCookie(request) ? http::status::not_found : http::status::forbidden);
    }
    return pageResource(request, *page, steps[1]);
}

// "<n>/<name>": the file `name` of the page's n-th library.
Response BrowserHub::pageResource(const Request& request, const DialogPage& page, std::string_view indexAndName) {
    std::vector<std::string> steps = splitSteps(indexAndName, 2);
    const std::string& index = steps[0];
    if (steps.size() != 2 || index.empty() || index.size() > 4 || index.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(index) >= page.modules.size()) {
        return refusal(request, http::status::not_found);
    }
    std::optional<std::filesystem::path> folder = sources_.libraryFolder(page.modules[std::stoul(index)]);
    std::optional<std::filesystem::path> file = folder ? web::resourceFile(*folder, steps[1]) : std::nullopt;
    std::optional<std::string> bytes = file ? readWholeFile(*file) : std::nullopt;
    if (!bytes) {
        return refusal(request, http::status::not_found);
    }
    return makeResponse(request, http::status::ok, contentTypeOf(*file), std::move(*bytes));
}

void BrowserHub::joined(const std::shared_ptr<BrowserSocket>& socket) {
    if (stopped_) {
        socket->close();
        return;
    }
    sockets_[socket.get()] = socket;
    socket->send(dumpJson({{"type", "state"}, {"state", session_.snapshot()}}));
    for (const nlohmann::json& message : dialogs_.replay()) {
        socket->send(dumpJson(message));
    }
}

void BrowserHub::fromBrowser(BrowserSocket& socket, const std::string& text) {
    if (stopped_) {
        return;
    }
    nlohmann::json action = nlohmann::json::parse(text, nullptr, false);
    nlohmann::json result;
    if (!action.is_object() || !action.contains("action") || !action["action"].is_string() ||
        BROWSER_ACTIONS.count(action["action"].get<std::string>()) == 0) {
        result = {{"error", "not an action of the browser"}};
    } else {
        if (action["action"] == "dialog.event" && action.contains("window") && action["window"].is_string() && action.contains("values")) {
            // What the person typed or ticked, so that every other browser, and one that comes
            // later, shows it too (the person's browser has it already).
            if (std::optional<nlohmann::json> values = dialogs_.takeValues(action["window"], action["values"])) {
                broadcast(dumpJson(*values), &socket);
            }
        }
        try {
            result = session_.act(action);
        } catch (const std::exception& error) {
            result = {{"error", error.what()}};
        }
    }
    socket.send(dumpJson({{"type", "result"}, {"action", action.is_object() ? action.value("action", "") : ""}, {"result", result}}));
}

void BrowserHub::changed(const nlohmann::json& change) {
    if (stopped_ || !change.is_object()) {
        return;
    }
    if (change.value("type", "") == "state") {
        std::set<std::string> windows;
        const nlohmann::json& state = change.contains("state") ? change["state"] : change;
        if (state.contains("windows") && state["windows"].is_array()) {
            for (const nlohmann::json& window : state["windows"]) {
                if (window.is_object() && window.contains("id") && window["id"].is_string()) {
                    windows.insert(window["id"].get<std::string>());
                }
            }
        }
        dialogs_.keepOnly(windows);
        broadcast(dumpJson(change));
        return;
    }
    if (std::optional<nlohmann::json> message = dialogs_.take(change)) {
        broadcast(dumpJson(*message));
    }
}

void BrowserHub::broadcast(const std::string& text, const BrowserSocket* except) {
    for (auto it = sockets_.begin(); it != sockets_.end();) {
        std::shared_ptr<BrowserSocket> socket = it->second.lock();
        if (!socket) {
            it = sockets_.erase(it);
            continue;
        }
        ++it;
        if (socket.get() != except) {
            socket->send(text);
        }
    }
}

BrowserView::BrowserView(boost::asio::io_context& io, SessionView& session, const BrowserSources& sources,
                         const std::filesystem::path& folder)
    : hub_(std::make_shared<BrowserHub>(io, session, sources)) {
    writePrivateFile(folder / "browser-url", hub_->url() + "\n");
    hub_->start();
}

BrowserView::~BrowserView() { hub_->stop(); }

unsigned short BrowserView::port() const { return hub_->port(); }

std::string BrowserView::url() const { return hub_->url(); }

}  // namespace os::desktop::web
