// The browser view's HTTP and WebSocket server. Boost.Beast lives in this file only: it compiles
// slowly, and nothing else needs to see it.
#include "web/BrowserView.h"

#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "AcceptRetry.h"
#include "BrowserAccess.h"
#include "BrowserMessages.h"
#include "DesktopLog.h"
#include "DialogPages.h"
#include "PageFiles.h"
#include "PendingConnections.h"
#include "ResourcePaths.h"
#include "protocol/DesktopRequests.h"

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
// A WebSocket's first message: {"token":"<32 hex digits>"}, or {"challenge":"<32 hex digits>"} and
// then the token.
constexpr std::size_t MAX_PROOF_MESSAGE = 256;
// The close a page sees when the desktop ends on purpose: the session has ended, not the network.
const char* const GOODBYE_REASON = "the session's desktop ended";
// How long an ending desktop waits for its browsers to take its goodbye.
constexpr auto GOODBYE_TIMEOUT = std::chrono::seconds(1);
const char* const PAGE_POLICY = "default-src 'self'; script-src 'self'; frame-ancestors 'self'";
// A dialog's frame runs only the desktop's and the page library's script files, no inline script
// (its handlers are bound by the frame's script), is an origin of its own (no parent's document, no
// storage of the page's), may not submit, open windows or connect anywhere.
const char* const FRAME_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self'; connect-src 'none'; frame-ancestors 'self'; sandbox allow-scripts";
const char* const ERROR_POLICY = "default-src 'none'; frame-ancestors 'none'";

std::string_view text(beast::string_view view) { return {view.data(), view.size()}; }

std::optional<std::string_view> header(const Request& request, beast::string_view name) {
    auto found = request.find(name);
    return found == request.end() ? std::nullopt : std::optional<std::string_view>(text(found->value()));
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
    BrowserHub(boost::asio::io_context& io, SessionView& session, const BrowserSources& sources,
               const std::optional<BrowserAddress>& previous, const std::function<void(const std::string&)>& log,
               std::chrono::milliseconds pendingTimeout)
        : acceptor_(io), session_(session), sources_(sources), iconKey_(newSecret()),
          dialogs_(newSecret), messages_(session, dialogs_), pendingTimeout_(pendingTimeout),
          pending_(pendingConnectionCap(openFileLimit())),
          acceptRetry_("browser view", log), acceptPause_(io), goodbyeDeadline_(io) {
        // A desktop of the session that starts again takes the address its tabs still hold, so
        // they find the session again. Where someone else took the port meanwhile, the address is
        // new, its token too: the tabs cannot reach it there anyway.
        if (previous && listenOn(previous->port)) {
            token_ = previous->token;
        } else {
            if (previous) {
                log("the browsers' previous port " + std::to_string(previous->port) + " is taken; a new address");
            }
            if (!listenOn(0)) {
                throw std::system_error(std::make_error_code(std::errc::address_not_available), "listen on 127.0.0.1");
            }
            token_ = newSecret();
        }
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
    // Stops serving and tells the joined browsers that the session's desktop ended; `done` runs
    // once they have taken it, or after GOODBYE_TIMEOUT.
    void end(std::function<void()> done);

    unsigned short port() const { return port_; }
    // The token is in the fragment, which a browser never sends to any server.
    std::string url() const { return addressText({port_, token_}); }

    Response answer(const Request& request);
    bool mayOpenSocket(const Request& request) const;
    // Whether a WebSocket's first message shows the session's token.
    bool provesToken(const std::string& message) const;
    // The answer to a page's challenge, {"challenge":"<32 hex digits>"}: the page shows its token
    // only to a desktop that holds it.
    std::optional<std::string> answerChallenge(const std::string& message) const;
    PendingConnections& pending() { return pending_; }
    std::chrono::milliseconds pendingTimeout() const { return pendingTimeout_; }
    void joined(const std::shared_ptr<BrowserSocket>& socket);
    void left(BrowserSocket* socket) { sockets_.erase(socket); }
    void fromBrowser(BrowserSocket& socket, const std::string& text);

private:
    static rlim_t openFileLimit();
    bool listenOn(unsigned short port);
    void accept();
    void acceptAfterPause(const std::string& failure);
    void changed(const nlohmann::json& change);
    void broadcast(const std::string& text, const BrowserSocket* except = nullptr);
    Response frameFile(const Request& request, std::string_view rest);
    Response resourceFile(const Request& request, std::string_view rest);
    Response iconImage(const Request& request, std::string_view rest);
    Response pageResource(const Request& request, const DialogPage& page, std::string_view indexAndName);

    tcp::acceptor acceptor_;
    SessionView& session_;
    const BrowserSources& sources_;
    std::string token_;
    // The capability of the icons' images, given to the WebSockets that showed the token.
    const std::string iconKey_;
    unsigned short port_ = 0;
    bool stopped_ = false;
    DialogPages dialogs_;
    BrowserMessages messages_;
    std::map<BrowserSocket*, std::weak_ptr<BrowserSocket>> sockets_;
    const std::chrono::milliseconds pendingTimeout_;
    PendingConnections pending_;
    AcceptRetry acceptRetry_;
    boost::asio::steady_timer acceptPause_;
    boost::asio::steady_timer goodbyeDeadline_;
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
    BrowserSocket(tcp::socket&& socket, std::shared_ptr<BrowserHub> hub)
        : ws_(std::move(socket)), hub_(std::move(hub)), proofDeadline_(ws_.get_executor()) {}
    ~BrowserSocket() {
        if (pendingId_) {
            hub_->pending().forget(*pendingId_);
        }
    }

    // Completes the handshake; the socket joins the session once its first message shows the token.
    void accept(Request request) {
        std::weak_ptr<BrowserSocket> weak = shared_from_this();
        pendingId_ = hub_->pending().admit([weak] {
            if (auto self = weak.lock()) {
                self->close();
            }
        });
        proofDeadline_.expires_after(hub_->pendingTimeout());
        proofDeadline_.async_wait([weak](beast::error_code error) {
            if (auto self = weak.lock(); self && !error && self->pendingId_) {
                self->close();
            }
        });
        request_ = std::move(request);
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(MAX_PROOF_MESSAGE);
        ws_.async_accept(request_, [self = shared_from_this()](beast::error_code error) {
            if (!error) {
                self->readProof();
            }
        });
    }

    void send(std::string text) {
        if (closed_ || goodbye_) {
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

    // Closes with the desktop's goodbye once what is being written is out; `done` runs when the
    // browser has answered the close or the connection broke.
    void goodbye(std::function<void()> done) {
        if (closed_ || goodbye_) {
            done();
            return;
        }
        goodbye_ = std::move(done);
        if (!writing_) {
            closeWithGoodbye();
        }
    }

private:
    void closeWithGoodbye() {
        closed_ = true;
        queue_.clear();
        ws_.async_close(websocket::close_reason(websocket::close_code::going_away, GOODBYE_REASON), [self = shared_from_this()](beast::error_code) {
            self->close();
            std::function<void()> done = std::move(self->goodbye_);
            done();
        });
    }

    void readProof() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) {
                return;
            }
            std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            if (!self->challengeAnswered_) {
                if (std::optional<std::string> answer = self->hub_->answerChallenge(text)) {
                    // One challenge, then the token, both within the time given to show it.
                    self->challengeAnswered_ = true;
                    self->send(std::move(*answer));
                    self->readProof();
                    return;
                }
            }
            if (!self->hub_->provesToken(text)) {
                // The page stops trying on this code: its token is not the session's.
                self->closed_ = true;
                self->ws_.async_close(websocket::close_reason(websocket::close_code::policy_error, "not the session's token"),
                                      [self](beast::error_code) {});
                return;
            }
            self->proofDeadline_.cancel();
            self->hub_->pending().forget(*self->pendingId_);
            self->pendingId_.reset();
            self->ws_.read_message_max(MAX_BROWSER_MESSAGE);
            self->hub_->joined(self);
            self->read();
        });
    }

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
                if (self->goodbye_) {
                    std::function<void()> done = std::move(self->goodbye_);
                    done();
                }
                return;
            }
            if (self->goodbye_) {
                self->writing_ = false;
                self->closeWithGoodbye();
            } else if (self->queue_.empty()) {
                self->writing_ = false;
            } else {
                self->writeNext();
            }
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    std::shared_ptr<BrowserHub> hub_;
    // Set until the token is shown.
    std::optional<PendingConnections::Id> pendingId_;
    boost::asio::steady_timer proofDeadline_;
    Request request_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool writing_ = false;
    bool closed_ = false;
    bool challengeAnswered_ = false;
    // Set while the desktop's goodbye waits for the write under way.
    std::function<void()> goodbye_;
};

// A browser's HTTP connection: it never shows the token (its requests carry capabilities, or ask
// for the page's own files), so it counts among the pending ones as long as it lasts.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(tcp::socket&& socket, std::shared_ptr<BrowserHub> hub) : stream_(std::move(socket)), hub_(std::move(hub)) {}
    ~HttpConnection() {
        if (pendingId_) {
            hub_->pending().forget(*pendingId_);
        }
    }

    void start() {
        std::weak_ptr<HttpConnection> weak = shared_from_this();
        pendingId_ = hub_->pending().admit([weak] {
            if (auto self = weak.lock()) {
                self->stream_.close();
            }
        });
        read();
    }

private:
    void read() {
        parser_.emplace();
        parser_->header_limit(MAX_REQUEST_HEADER);
        parser_->body_limit(MAX_REQUEST_BODY);
        stream_.expires_after(hub_->pendingTimeout());
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->onRead(error);
        });
    }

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
    std::optional<PendingConnections::Id> pendingId_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

rlim_t BrowserHub::openFileLimit() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 0;
}

bool BrowserHub::listenOn(unsigned short port) {
    beast::error_code error;
    acceptor_.close(error);
    tcp::endpoint loopback(boost::asio::ip::make_address("127.0.0.1"), port);
    acceptor_.open(loopback.protocol());
    // The previous desktop's closed connections may still wait out their time on the port.
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(loopback, error);
    if (!error) {
        acceptor_.listen(boost::asio::socket_base::max_listen_connections, error);
    }
    return !error;
}

void BrowserHub::accept() {
    acceptor_.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
        if (self->stopped_) {
            return;
        }
        if (error) {
            self->acceptAfterPause(error.message());
            return;
        }
        self->acceptRetry_.succeeded();
        // Live changes are small messages written one after another: without this the second
        // waits for the browser's delayed acknowledgement of the first (tens of milliseconds).
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<HttpConnection>(std::move(socket), self)->start();
        self->accept();
    });
}

void BrowserHub::acceptAfterPause(const std::string& failure) {
    acceptPause_.expires_after(acceptRetry_.failed(failure));
    acceptPause_.async_wait([self = shared_from_this()](beast::error_code error) {
        if (!error && !self->stopped_) {
            self->accept();
        }
    });
}

void BrowserHub::stop() {
    stopped_ = true;
    session_.setChangeListener({});
    beast::error_code ignored;
    acceptor_.close(ignored);
    acceptPause_.cancel();
    pending_.closeAll();
    for (auto& [raw, weak] : sockets_) {
        if (auto socket = weak.lock()) {
            socket->close();
        }
    }
    sockets_.clear();
}

void BrowserHub::end(std::function<void()> done) {
    std::vector<std::shared_ptr<BrowserSocket>> joined;
    for (auto& [raw, weak] : sockets_) {
        if (auto socket = weak.lock()) {
            joined.push_back(socket);
        }
    }
    sockets_.clear();
    stop();
    // Called once: by the last browser's answer or by the deadline, whichever comes first.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    auto finish = [once] {
        if (*once) {
            std::function<void()> call = std::move(*once);
            *once = nullptr;
            call();
        }
    };
    auto left = std::make_shared<std::size_t>(joined.size());
    goodbyeDeadline_.expires_after(GOODBYE_TIMEOUT);
    goodbyeDeadline_.async_wait([finish](beast::error_code) { finish(); });
    if (joined.empty()) {
        finish();
        return;
    }
    for (const std::shared_ptr<BrowserSocket>& socket : joined) {
        socket->goodbye([left, finish] {
            if (--*left == 0) {
                finish();
            }
        });
    }
}

std::optional<std::string> BrowserHub::answerChallenge(const std::string& message) const {
    nlohmann::json asked = nlohmann::json::parse(message, nullptr, false);
    if (stopped_ || !asked.is_object() || asked.size() != 1 || !asked.contains("challenge") || !asked["challenge"].is_string()) {
        return std::nullopt;
    }
    const std::string& challenge = asked["challenge"].get_ref<const std::string&>();
    if (challenge.size() != 32 || challenge.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return std::nullopt;
    }
    return dumpJson({{"type", "proof"}, {"proof", tokenProof(token_, challenge)}});
}

bool BrowserHub::mayOpenSocket(const Request& request) const {
    std::optional<std::string_view> origin = header(request, "Origin");
    return !stopped_ && isOwnHost(text(request[http::field::host]), port_) && request.target() == "/ws" && origin &&
           isFromOwnPage(origin, header(request, "Sec-Fetch-Site"), port_);
}

bool BrowserHub::provesToken(const std::string& message) const {
    nlohmann::json proof = nlohmann::json::parse(message, nullptr, false);
    return !stopped_ && proof.is_object() && proof.contains("token") && proof["token"].is_string() &&
           sameSecret(proof["token"].get_ref<const std::string&>(), token_);
}

Response BrowserHub::answer(const Request& request) {
    if (stopped_ || !isOwnHost(text(request[http::field::host]), port_)) {
        return refusal(request, http::status::forbidden);
    }
    if (request.method() != http::verb::get) {
        return refusal(request, http::status::method_not_allowed);
    }
    std::string_view target = text(request.target());
    std::string_view path = target.substr(0, target.find('?'));
    if (path.substr(0, 7) == "/frame/") {
        return frameFile(request, path.substr(7));
    }
    if (path.substr(0, 5) == "/res/") {
        return resourceFile(request, path.substr(5));
    }
    if (path.substr(0, 6) == "/icon/") {
        return iconImage(request, path.substr(6));
    }
    // The page's own files hold nothing of the session: the page takes the token from its
    // address's fragment and shows it on its WebSocket.
    if (path == "/") {
        path = "/desktop.html";
    }
    const PageFile* file = findPageFile(path.substr(1));
    if (file == nullptr || file->name == "frame.js") {
        return refusal(request, http::status::not_found);
    }
    Response response = makeResponse(request, http::status::ok, std::string(file->contentType), std::string(file->bytes));
    response.set("Content-Security-Policy", PAGE_POLICY);
    return response;
}

Response BrowserHub::frameFile(const Request& request, std::string_view rest) {
    std::vector<std::string> steps = splitSteps(rest, 2);
    const DialogPage* page = steps.size() == 2 ? dialogs_.byCapability(steps[0]) : nullptr;
    // The page opens the frame's document; the rest is asked for from inside the frame.
    bool document = steps.size() == 2 && steps[1] == "index.html";
    std::optional<std::string_view> origin = header(request, "Origin");
    std::optional<std::string_view> fetchSite = header(request, "Sec-Fetch-Site");
    if (page == nullptr || !(document ? isFromOwnPage(origin, fetchSite, port_) : isFromOwnFrame(origin, fetchSite, port_))) {
        return refusal(request, http::status::forbidden);
    }
    if (document) {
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
    if (page == nullptr || !isFromOwnFrame(header(request, "Origin"), header(request, "Sec-Fetch-Site"), port_)) {
        return refusal(request, http::status::forbidden);
    }
    return pageResource(request, *page, steps[1]);
}

// "<key>/<n>": the image of the icon the state names "icon/<n>".
Response BrowserHub::iconImage(const Request& request, std::string_view rest) {
    std::vector<std::string> steps = splitSteps(rest, 2);
    if (steps.size() != 2 || !sameSecret(steps[0], iconKey_) ||
        !isFromOwnPage(header(request, "Origin"), header(request, "Sec-Fetch-Site"), port_)) {
        return refusal(request, http::status::forbidden);
    }
    std::optional<std::string> image = sources_.iconImage("icon/" + steps[1]);
    return image ? makeResponse(request, http::status::ok, "image/x-icon", std::move(*image)) : refusal(request, http::status::not_found);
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
    socket->send(dumpJson({{"type", "access"}, {"icons", "/icon/" + iconKey_ + "/"}}));
    socket->send(dumpJson({{"type", "state"}, {"state", session_.snapshot()}}));
    for (const nlohmann::json& message : dialogs_.replay()) {
        socket->send(dumpJson(message));
    }
}

void BrowserHub::fromBrowser(BrowserSocket& socket, const std::string& text) {
    if (stopped_) {
        return;
    }
    BrowserAnswers answers;
    try {
        answers = messages_.take(text);
    } catch (const std::exception& failure) {
        // A fault of ours, not the browser's: the message is refused, the desktop goes on.
        answers.reply = resultMessage("", {{"error", "the desktop could not take the message"}});
        answers.refusal = std::string("could not take a browser's message: ") + failure.what();
    }
    if (answers.refusal) {
        logLine(*answers.refusal);
    }
    if (answers.forOthers) {
        broadcast(*answers.forOthers, &socket);
    }
    socket.send(std::move(answers.reply));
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
                         const std::filesystem::path& folder, std::function<void(const std::string&)> log,
                         std::chrono::milliseconds pendingTimeout)
    : hub_(std::make_shared<BrowserHub>(io, session, sources, readPreviousAddress(folder / protocol::BROWSER_URL_FILE, ::geteuid()),
                                        log, pendingTimeout)) {
    writePrivateFile(folder / protocol::BROWSER_URL_FILE, hub_->url() + "\n");
    hub_->start();
}

BrowserView::~BrowserView() { hub_->stop(); }

void BrowserView::end(std::function<void()> done) { hub_->end(std::move(done)); }

unsigned short BrowserView::port() const { return hub_->port(); }

std::string BrowserView::url() const { return hub_->url(); }

}  // namespace os::desktop::web
