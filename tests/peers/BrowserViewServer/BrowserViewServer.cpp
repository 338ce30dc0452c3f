// The browser view served over a scripted session, for the browser tests: a notification-area icon
// with its tooltip and balloon, two windows (one an HTML dialog that a patch changes later, with its
// page's script beside its image in LIBRARY_FOLDER, handlers that call it and some that must not run), a
// message box, on a right click of the icon its menu, on a double click a balloon that stays, and on
// the next a short time-out for it. Every action a browser sends is appended as one JSON line to
// <folder>/actions.jsonl, and the session reacts as a desktop would.
//
//   browser-view-server FOLDER LIBRARY_FOLDER ICON_FILE [--measure COUNT] [--pending-timeout-ms N]
// prints the view's URL on its first line and serves until it is ended. With --measure, once the
// browser has acknowledged the dialog's first patch, the session times COUNT changes of one element
// (each sent when the previous one is acknowledged) against COUNT empty messages the frame echoes
// back through the page, taken in turns, and writes the figures to <folder>/measure.json.
// --pending-timeout-ms sets the time a connection that has not shown the token is given, which is
// otherwise the desktop's own.
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "web/BrowserView.h"

namespace {

const char* const DIALOG_WINDOW = "0x0000123400000001";
const char* const LOG_WINDOW = "0x0000123400000002";
const char* const TOAST_WINDOW = "0x0000123400000003";
const char* const ICON = "0x0000123400000001/1";
constexpr int CHECK_BOX_NODE = 5;
constexpr int SAVE_BUTTON_NODE = 6;
constexpr int STATUS_NODE = 7;
constexpr int UPDATED_NODE = 8;
const char* const SCAN_FINISHED = "Scan finished";
// Ten minutes: longer than any test's look at a balloon.
constexpr int LASTING_BALLOON_MS = 600000;
constexpr int SHORT_BALLOON_MS = 300;

const char* const DIALOG_DOCUMENT = R"page(<!DOCTYPE html>
<html data-vq-node="1"><head data-vq-node="2"><base href="/frame/-/res/0/"><script src="dialog.js" data-vq-node="17"></script><style data-vq-node="3">
body { margin: 0; font: 13px "Noto Sans", "DejaVu Sans", sans-serif; color: #1f2328; background: #f6f8fa; }
.band { display: flex; align-items: center; gap: 10px; background: #1f3a5f; color: #fff; padding: 10px 14px; font-size: 16px; }
.band img { width: 24px; height: 24px; }
.content { padding: 14px; }
.ok { color: #2e7d4f; font-weight: 600; }
.buttons { position: absolute; right: 14px; bottom: 14px; }
button { font: inherit; padding: 5px 16px; border-radius: 3px; border: 1px solid #1f3a5f; background: #1f3a5f; color: #fff; }
button.hover { background: #2b5283; }
button:disabled { opacity: 0.5; }
</style></head>
<body data-vq-node="4"><div class="band" data-vq-node="9"><img src="shield.png" alt="" data-vq-node="10"><span data-vq-node="11">Protection settings</span></div>
<div class="content" data-vq-node="12">
<p class="ok" data-vq-node="13">Your computer is protected.</p>
<p data-vq-node="14"><label data-vq-node="15"><input type="checkbox" id="onAccess" data-vq-node="5"> Scan files when they are opened</label></p>
<p id="status" data-vq-node="7" onmouseover="eval(&quot;document.body.setAttribute('data-ran', 'eval')&quot;)">Scanning on access is off.</p>
<p id="updated" data-vq-node="8">Definitions: checking...</p>
</div>
<div class="buttons" data-vq-node="16"><button id="save" data-vq-node="6" onmouseover="setHover('save', true)" onmouseout="setHover('save', false)" style="background-image: url('/frame/-/res/0/shield.png'); background-repeat: no-repeat; background-size: 0 0">Save</button></div>
<img src="missing.png" alt="" style="display: none" data-vq-node="18" onerror="document.body.setAttribute('data-ran', 'onerror')">
<script data-vq-node="19">document.body.setAttribute('data-ran', 'script');</script>
</body></html>)page";

// The page's own script, beside its images in its library.
const char* const DIALOG_SCRIPT = R"(function setHover(id, on) {
  document.getElementById(id).className = on ? 'hover' : '';
}
)";

class ScriptedSession : public os::desktop::SessionView {
public:
    ScriptedSession(std::filesystem::path actionsFile, int measureCount)
        : actionsFile_(std::move(actionsFile)), measureCount_(measureCount) {
        state_ = {
            {"session", 1},
            {"screen", {{"width", 1280}, {"height", 800}}},
            {"foreground", DIALOG_WINDOW},
            {"windows",
             {{{"id", DIALOG_WINDOW}, {"pid", 4660}, {"className", "KWZDialog"}, {"title", "KWZ Protection"},
               {"x", 120}, {"y", 60}, {"width", 520}, {"height", 340}, {"visible", true}, {"caption", true}, {"z", 2},
               {"dialog", nullptr}},
              {{"id", LOG_WINDOW}, {"pid", 4660}, {"className", "KWZLog"}, {"title", "Scan log"},
               {"x", 700}, {"y", 200}, {"width", 440}, {"height", 280}, {"visible", true}, {"caption", true}, {"z", 1},
               {"dialog", nullptr}},
              // A toast without a title bar, flush in the work area's corner where the balloons rise.
              {{"id", TOAST_WINDOW}, {"pid", 4660}, {"className", "KWZToast"}, {"title", "Notification"},
               {"x", 960}, {"y", 610}, {"width", 320}, {"height", 150}, {"visible", true}, {"caption", false}, {"z", 3},
               {"dialog", nullptr}}}},
            {"icons",
             {{{"id", ICON}, {"window", DIALOG_WINDOW}, {"tooltip", "KWZ Protection: protected"}, {"image", "icon/1"},
               {"balloon", {{"title", "Definitions updated"}, {"text", "Your protection uses today's definitions."},
                            {"kind", "info"}, {"timeoutMs", LASTING_BALLOON_MS}}}}}},
            {"boxes",
             {{{"id", 7}, {"owner", LOG_WINDOW}, {"caption", "KWZ Protection"},
               {"text", "Move <b>eicar.com</b> to quarantine?"}, {"icon", "question"},
               {"buttons", {"yes", "no"}}, {"defaultButton", 0}}}},
            {"menus", nlohmann::json::array()},
            {"links", {{{"url", "https://help.example/kwz"}, {"label", "Help: <i>quarantine</i>"}}}}};
    }

    nlohmann::json snapshot() const override { return state_; }

    void setChangeListener(std::function<void(const nlohmann::json&)> listener) override { listener_ = std::move(listener); }

    void emit(const nlohmann::json& change) {
        if (listener_) {
            listener_(change);
        }
    }

    nlohmann::json act(const nlohmann::json& action) override {
        const Clock::time_point arrived = Clock::now();
        if (measureCount_ > 0 && measure(action, arrived)) {
            return {{"measured", true}};
        }
        {
            std::ofstream out(actionsFile_, std::ios::app);
            out << action.dump() << "\n";
        }
        nlohmann::json result = react(action);
        if (result.contains("ok")) {
            emit({{"type", "state"}, {"state", state_}});
        }
        return result;
    }

private:
    static nlohmann::json ok() { return {{"ok", true}}; }
    static nlohmann::json error(const std::string& text) { return {{"error", text}}; }

    // Removes the entry of `list` whose "id" is `id`; false when there is none.
    bool removeById(const char* list, const nlohmann::json& id) {
        nlohmann::json& entries = state_[list];
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if ((*it)["id"] == id) {
                entries.erase(it);
                return true;
            }
        }
        return false;
    }

    nlohmann::json react(const nlohmann::json& action) {
        const std::string name = action.value("action", "");
        if (name == "icon.rightclick" && action.value("icon", "") == ICON) {
            nlohmann::json item = {{"checked", false}, {"grayed", false}, {"separator", false}, {"default", false}, {"items", nlohmann::json::array()}};
            nlohmann::json open = item, pause = item, separator = item, update = item, quit = item;
            open.update({{"id", 32771}, {"text", "&Open KWZ Protection"}, {"default", true}});
            pause.update({{"id", 32772}, {"text", "&Pause protection"}});
            separator.update({{"id", 0}, {"text", ""}, {"separator", true}});
            update.update({{"id", 32773}, {"text", "&Update now"}, {"grayed", true}});
            quit.update({{"id", 32774}, {"text", "E&xit"}});
            state_["menus"] = {{{"id", 3}, {"owner", DIALOG_WINDOW}, {"x", action.value("x", 0)}, {"y", action.value("y", 0)},
                                {"items", {open, pause, separator, update, quit}}}};
            return ok();
        }
        if (name == "icon.click") {
            return action.value("icon", "") == ICON ? ok() : error("no such icon");
        }
        if (name == "icon.doubleclick" && action.value("icon", "") == ICON) {
            // A warning that stays while the test reads it, however slow the test; a double click
            // while it shows gives it a short time-out, which the browser ends it on.
            nlohmann::json& balloon = state_["icons"][0]["balloon"];
            const bool shown = balloon.is_object() && balloon.value("title", "") == SCAN_FINISHED;
            balloon = {{"title", SCAN_FINISHED}, {"text", "1 threat was moved to quarantine."}, {"kind", "warning"},
                       {"timeoutMs", shown ? SHORT_BALLOON_MS : LASTING_BALLOON_MS}};
            return ok();
        }
        if (name == "balloon.click" || name == "balloon.timeout") {
            state_["icons"][0]["balloon"] = nullptr;
            return ok();
        }
        if (name == "menu.choose" || name == "menu.dismiss") {
            return removeById("menus", action.value("menu", -1)) ? ok() : error("no such menu");
        }
        if (name == "box.answer") {
            return removeById("boxes", action.value("box", -1)) ? ok() : error("no such box");
        }
        if (name == "window.close") {
            if (!removeById("windows", action.value("window", ""))) {
                return error("no such window");
            }
            if (state_["foreground"] == action["window"]) {
                state_["foreground"] = state_["windows"].empty() ? nlohmann::json(nullptr) : state_["windows"][0]["id"];
            }
            return ok();
        }
        if (name == "window.activate") {
            state_["foreground"] = action.value("window", "");
            return ok();
        }
        if (name == "dialog.event") {
            return dialogEvent(action);
        }
        if (name == "dialog.ack") {
            return {{"acknowledged", true}};  // no change of the state
        }
        if (name == "dialog.echo") {
            return {{"echoed", true}};
        }
        return error("unknown action");
    }

    nlohmann::json dialogEvent(const nlohmann::json& action) {
        if (action.value("event", "") != "click") {
            return {{"handled", false}};
        }
        bool checked = false;
        for (const nlohmann::json& value : action.value("values", nlohmann::json::array())) {
            if (value.is_object() && value.contains("node") && value["node"] == CHECK_BOX_NODE && value.contains("checked") &&
                value["checked"].is_boolean()) {
                checked = value.value("checked", false);
            }
        }
        int node = action.value("node", 0);
        if (node == CHECK_BOX_NODE) {
            patch({{{"node", STATUS_NODE}, {"op", "inner"},
                    {"html", checked ? "Scanning on access is <b>on</b>." : "Scanning on access is off."}}});
        } else if (node == SAVE_BUTTON_NODE) {
            patch({{{"node", STATUS_NODE}, {"op", "inner"}, {"html", "Settings saved."}},
                   {{"node", SAVE_BUTTON_NODE}, {"op", "attr"}, {"name", "disabled"}, {"value", "disabled"}}});
        }
        return {{"handled", true}};
    }

public:
    // As the host sends it: its resources addressed with the desktop's prefix, the page's own
    // library as its base, the browser's own menu allowed on controls.
    void document() {
        emit({{"type", "dialog.document"}, {"window", DIALOG_WINDOW}, {"html", DIALOG_DOCUMENT}, {"seq", ++seq_},
              {"libraries", {"C:\\Program Files\\KWZ\\PanelSkin.dll"}}, {"contextMenus", {"control"}}});
    }

    void patch(const nlohmann::json& patches) {
        emit({{"type", "dialog.patch"}, {"window", DIALOG_WINDOW}, {"seq", ++seq_}, {"patches", patches}});
    }

private:
    using Clock = std::chrono::steady_clock;

    // The answer of the round trip under way (true: taken by the measurement, nothing else to do),
    // and the start of the next; the first acknowledgement of the dialog starts it all. Changes and
    // echoes take turns so that both meet the same browser at the same time.
    bool measure(const nlohmann::json& action, Clock::time_point arrived) {
        const std::string name = action.value("action", "");
        if ((name != "dialog.ack" && name != "dialog.echo") || action.value("window", "") != DIALOG_WINDOW) {
            return false;
        }
        if (!measuring_) {
            if (name != "dialog.ack" || finished_) {
                return false;
            }
            measuring_ = true;
            next();
            return true;
        }
        if (!action.contains("seq") || action["seq"] != pendingSeq_ || name != (pendingIsEcho_ ? "dialog.echo" : "dialog.ack")) {
            return false;
        }
        const double micros = std::chrono::duration<double, std::micro>(arrived - sent_).count();
        (pendingIsEcho_ ? echoes_ : changes_).push_back(micros);
        if (changes_.size() == static_cast<size_t>(measureCount_)) {
            measuring_ = false;
            finished_ = true;
            writeFigures();
        } else {
            next();
        }
        return true;
    }

    void next() {
        pendingIsEcho_ = echoes_.size() == changes_.size();
        pendingSeq_ = seq_ + 1;
        sent_ = Clock::now();
        if (pendingIsEcho_) {
            emit({{"type", "dialog.echo"}, {"window", DIALOG_WINDOW}, {"seq", ++seq_}});
        } else {
            patch({{{"node", STATUS_NODE}, {"op", "inner"}, {"html", "Change " + std::to_string(changes_.size() + 1)}}});
        }
    }

    static nlohmann::json figures(std::vector<double> times) {
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        const double median = n % 2 != 0 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
        return {{"count", n}, {"medianUs", median}, {"worstUs", times.back()}};
    }

    void writeFigures() {
        nlohmann::json result = {{"change", figures(changes_)}, {"echo", figures(echoes_)}};
        result["medianRatio"] = result["change"]["medianUs"].get<double>() / result["echo"]["medianUs"].get<double>();
        const std::filesystem::path file = actionsFile_.parent_path() / "measure.json";
        const std::filesystem::path partial = actionsFile_.parent_path() / "measure.json.part";
        {
            std::ofstream out(partial);
            out << result.dump() << "\n";
        }
        std::filesystem::rename(partial, file);  // the test never reads half a file
    }

    std::filesystem::path actionsFile_;
    int measureCount_;
    bool measuring_ = false;
    bool finished_ = false;
    bool pendingIsEcho_ = false;
    long pendingSeq_ = 0;
    Clock::time_point sent_;
    std::vector<double> changes_;
    std::vector<double> echoes_;
    nlohmann::json state_;
    std::function<void(const nlohmann::json&)> listener_;
    long seq_ = 0;
};

class TestSources : public os::desktop::web::BrowserSources {
public:
    TestSources(std::filesystem::path library, std::filesystem::path icon) : library_(std::move(library)), icon_(std::move(icon)) {}

    std::optional<std::filesystem::path> libraryFolder(const std::wstring& module) const override {
        if (module == L"C:\\Program Files\\KWZ\\PanelSkin.dll") {
            return library_;
        }
        return std::nullopt;
    }

    std::optional<std::string> iconImage(const std::string& image) const override {
        std::ifstream in(icon_, std::ios::binary);
        if (image != "icon/1" || !in) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path library_;
    std::filesystem::path icon_;
};

}  // namespace

int main(int argc, char** argv) {
    int measureCount = 0;
    std::chrono::milliseconds pendingTimeout = os::desktop::web::PENDING_TIMEOUT;
    bool usable = argc >= 4 && argc % 2 == 0;
    for (int i = 4; usable && i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const long value = std::atol(argv[i + 1]);
        usable = value > 0;
        if (option == "--measure") {
            measureCount = static_cast<int>(value);
        } else if (option == "--pending-timeout-ms") {
            pendingTimeout = std::chrono::milliseconds(value);
        } else {
            usable = false;
        }
    }
    if (!usable) {
        std::cerr << "usage: browser-view-server FOLDER LIBRARY_FOLDER ICON_FILE [--measure COUNT] [--pending-timeout-ms N]\n";
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::ofstream(std::filesystem::path(argv[2]) / "dialog.js") << DIALOG_SCRIPT;
    boost::asio::io_context io;
    ScriptedSession session(folder / "actions.jsonl", measureCount);
    TestSources sources(argv[2], argv[3]);
    os::desktop::web::BrowserView view(io, session, sources, folder, [](const std::string& line) { std::cerr << line << std::endl; },
                                       pendingTimeout);
    session.document();
    // The host's own change after the page was shown: a browser that connects later gets it too.
    session.patch({{{"node", UPDATED_NODE}, {"op", "inner"}, {"html", "Definitions: <b>today</b>"}}});
    std::cout << view.url() << std::endl;
    io.run();
    return 0;
}
