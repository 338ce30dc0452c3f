#pragma once
// The HTML dialogs the browsers draw: for each dialog window its last document and the patches
// since, so that a browser that comes later draws the current page, and a capability per document
// that grants its frame and the resource libraries its res:// URLs name, and nothing else.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace os::desktop::web {

// The prefix the desktop gives a dialog's host for its resource addresses ("<prefix>res/<n>/<name>",
// and the page's <base>): absolute, so that the <base> does not bend the other addresses, and with
// "-" where each shown document's capability goes, which the view puts in as the document arrives.
constexpr const char* DIALOG_RESOURCE_PREFIX = "/frame/-/";

// What a dialog keeps of the person's input values for later browsers, counted as each value's
// bytes and MAX_KEPT_VALUE_OVERHEAD for its entry: a person's typing fits many times over, a page
// that sends more is refused.
constexpr std::size_t MAX_KEPT_VALUE_BYTES = 256 * 1024;
constexpr std::size_t MAX_KEPT_VALUE_OVERHEAD = 64;

struct DialogPage {
    std::string window;
    std::string capability;
    std::string html;  // the frame's document: res:// URLs rewritten, handlers as data, the frame's script first
    std::int64_t seq = 0;
    // The libraries granted, by the index in the URL's step. The host names them ("libraries") and
    // addresses them itself, relative to the frame (res/<n>/<name>); a page that still holds res://
    // URLs has them rewritten here instead.
    std::vector<std::wstring> modules;
    bool hostAddressed = false;
    std::vector<std::string> contextMenus;   // the kinds of the browser's own menu the dialog allows
    // As sent to browsers, in order; of the person's values only each input's latest is kept.
    std::vector<nlohmann::json> patches;
    std::map<std::int64_t, nlohmann::json> values;  // each input's last value from a browser, by node
    std::size_t valueBytes = 0;                     // their count against MAX_KEPT_VALUE_BYTES
};

class DialogPages {
public:
    // `newSecret` makes each document's capability.
    explicit DialogPages(std::function<std::string()> newSecret);

    // A dialog message of the session ("dialog.document", "dialog.patch", or "dialog.echo": an
    // empty message the frame sends straight back, kept for no later browser) taken in;
    // returns the message for the browsers, or none when it is malformed or names a window
    // without a document.
    std::optional<nlohmann::json> take(const nlohmann::json& change);
    // The inputs' values a browser sent with a dialog event ({"node","value","checked",
    // "selectedIndex"}), checked by the caller: those that changed become a "dialog.values" message
    // for the other browsers and for later ones, since the host records no patch for what the
    // person changed; each input's earlier value leaves the replay. None when nothing changed, the
    // window has no document, or the values do not fit (valuesFit).
    std::optional<nlohmann::json> takeValues(const std::string& window, const nlohmann::json& values);
    // Whether the window's kept values, with these in place of the inputs' earlier ones, stay
    // within MAX_KEPT_VALUE_BYTES.
    bool valuesFit(const std::string& window, const nlohmann::json& values) const;
    // Forgets the dialogs of windows that are no longer in the session.
    void keepOnly(const std::set<std::string>& windows);
    // What a browser that connects now needs, after the state: each document and its patches.
    std::vector<nlohmann::json> replay() const;

    const DialogPage* byCapability(const std::string& capability) const;

private:
    std::optional<nlohmann::json> takeDocument(const nlohmann::json& change);
    std::optional<nlohmann::json> takePatch(const nlohmann::json& change);
    nlohmann::json documentMessage(const DialogPage& page) const;

    std::function<std::string()> newSecret_;
    std::map<std::string, DialogPage> byWindow_;
    std::map<std::string, std::string> windowOfCapability_;
};

// Rewrites every res://<module>/<name> URL in `text` to /res/<capability>/<index>/<name>, adding
// the module to `modules` when it is new. A module is the part up to ".dll" (or up to the last
// '/'), with %5C and doubled backslashes read as one backslash, as the pages write them.
std::string rewriteResourceUrls(const std::string& text, const std::string& capability, std::vector<std::wstring>& modules);

// The frame's document: `html` with the frame's script (/frame/<capability>/frame.js, absolute,
// since the page's <base> names its library) as the first thing of its head.
std::string withFrameScript(const std::string& html, const std::string& capability);

}  // namespace os::desktop::web
