#include "DialogPages.h"

#include <algorithm>
#include <cctype>

#include "PageHandlers.h"
#include "os/Text.h"

namespace os::desktop::web {

namespace {

// Library paths hold spaces ("C:\Program Files\..."): a URL ends at its quote, bracket or line.
bool isUrlEnd(char c) {
    return c == '"' || c == '\'' || c == ')' || c == '<' || c == '>' || c == '\n' || c == '\r' || c == '\t';
}

// Only the text's side is lowercased before comparing, so the needle must be given in lower case
// (".dll/", "%5c"). A `from` past the end is clamped, which gives npos.
size_t findNoCase(const std::string& text, const std::string& lowerNeedle, size_t from) {
    auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                          lowerNeedle.begin(), lowerNeedle.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return it == text.end() ? std::string::npos : static_cast<size_t>(it - text.begin());
}

// Each case-insensitive match of the lowercase `from` is replaced, and the search resumes after
// the inserted text, so a replacement is never matched again. Example: "a%5Cb%5cc" becomes a\b\c,
// and four backslashes with the doubled-to-single pair become two.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = findNoCase(text, from, 0); at != std::string::npos; at = findNoCase(text, from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The context-menu kinds a document may name; takeDocument drops any other entry.
const std::set<std::string> CONTEXT_MENU_KINDS = {"default", "image", "control", "table", "textselect", "anchor", "unknown"};

// The host's list of the page's libraries; it only grows, so the numbers in the page stay valid.
bool takeLibraries(const nlohmann::json& libraries, std::vector<std::wstring>& modules) {
    // A list shorter than the one held would lose libraries already cited by index in
    // /res/<capability>/<index>/ URLs, so it is refused.
    if (!libraries.is_array() || libraries.size() < modules.size()) {
        return false;
    }
    // The list is built apart, so a non-string entry leaves `modules` as it was.
    std::vector<std::wstring> taken;
    for (const nlohmann::json& library : libraries) {
        if (!library.is_string()) {
            return false;
        }
        taken.push_back(os::utf8ToWide(library.get<std::string>()));
    }
    modules = std::move(taken);
    return true;
}

// The host's addresses with the document's capability in the prefix's place.
std::string withCapability(const std::string& text, const std::string& capability) {
    static const std::string prefix = DIALOG_RESOURCE_PREFIX;
    std::string out;
    size_t done = 0;
    // Matching is case-sensitive and non-overlapping. With capability "k", "<prefix>img/a.png"
    // becomes "/frame/k/img/a.png", and the text around it is copied unchanged.
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, done)) {
        out += text.substr(done, at - done) + "/frame/" + capability + "/";
        done = at + prefix.size();
    }
    return out + text.substr(done);
}

// A handler the host sets or removes: its calls as the frame's data, or that data removed when it
// makes none. The data itself is the frame's: the host's own value for it only removes it.
nlohmann::json handlerAttributePatch(const nlohmann::json& patch) {
    const std::string dataPrefix = "data-vq-";
    std::string name = patch["name"];
    // The name is lowercased first, so "onClick" and "onclick" land on the same data attribute. A
    // name already under data-vq- is the frame's own data, not a handler.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool handler = name.compare(0, dataPrefix.size(), dataPrefix) != 0;
    std::optional<std::string> calls;
    // Only a handler's string value is translated. handlerCalls may give none, and then the data
    // attribute is removed.
    if (handler && patch.contains("value") && patch["value"].is_string()) {
        calls = handlerCalls(patch["value"].get<std::string>());
    }
    nlohmann::json bound = patch;
    // Example: {name "onclick", value "go()"} becomes {name "data-vq-onclick", value
    // handlerCalls("go()") or null}. {name "data-vq-x", value "1"} keeps its name but gets null.
    bound["name"] = handler ? dataPrefix + name : name;
    bound["value"] = calls ? nlohmann::json(*calls) : nlohmann::json(nullptr);
    return bound;
}

}  // namespace

// Each library is numbered by its place in `modules`, compared case-insensitively and appended on
// first sight. The text between URLs is copied as is.
std::string rewriteResourceUrls(const std::string& text, const std::string& capability, std::vector<std::wstring>& modules) {
    std::string out;
    size_t done = 0;
    for (size_t at = findNoCase(text, "res://", 0); at != std::string::npos; at = findNoCase(text, "res://", done)) {
        size_t end = at + 6;
        while (end < text.size() && !isUrlEnd(text[end])) {
            ++end;
        }
        // Escaped (%5C) and doubled backslashes are normalised, so the same library written either
        // way maps to one index.
        std::string url = replaceAll(text.substr(at + 6, end - at - 6), "%5c", "\\");
        url = replaceAll(url, "\\\\", "\\");
        size_t split = findNoCase(url, ".dll/", 0);
        // After ".dll/", the +4 puts the split at that slash. Without ".dll/", the last slash
        // splits library from file. Example: "C:\Program Files\Product\PanelSkin.dll/img/bg.png"
        // gives the library up to ".dll" and the rest "/img/bg.png".
        split = split == std::string::npos ? url.rfind('/') : split + 4;
        out += text.substr(done, at - done);
        done = end;
        // No slash, a leading slash, or a final slash leaves no library or no file to name.
        if (split == std::string::npos || split == 0 || split + 1 >= url.size()) {
            out += "/res/" + capability + "/none";  // names no library: a URL that finds nothing
            continue;
        }
        std::wstring module = os::utf8ToWide(url.substr(0, split));
        auto known = std::find_if(modules.begin(), modules.end(), [&](const std::wstring& m) { return os::equalsNoCase(m, module); });
        // For a new library the index is the old size, which is where push_back puts it. With
        // `modules` empty, the example above becomes "/res/<capability>/0/img/bg.png".
        size_t index = static_cast<size_t>(known - modules.begin());
        if (known == modules.end()) {
            modules.push_back(module);
        }
        out += "/res/" + capability + "/" + std::to_string(index) + url.substr(split);
    }
    out += text.substr(done);
    return out;
}

// The script goes right after the first head tag. Failing that, a head holding the script is put
// after the html tag, and failing both it is prefixed to the whole text.
std::string withFrameScript(const std::string& html, const std::string& capability) {
    const std::string script = "<script src=\"/frame/" + capability + "/frame.js\"></script>";
    size_t head = findNoCase(html, "<head", 0);
    // The character after "<head" must be '>' or whitespace, so "<header" is not taken for the
    // head. Only the first "<head" is tried, and the bounds check keeps a trailing "<head" from
    // reading past the end.
    if (head != std::string::npos && head + 5 < html.size() && (html[head + 5] == '>' || std::isspace(static_cast<unsigned char>(html[head + 5])))) {
        size_t close = html.find('>', head);
        if (close != std::string::npos) {
            return html.substr(0, close + 1) + script + html.substr(close + 1);
        }
    }
    size_t root = findNoCase(html, "<html", 0);
    if (root != std::string::npos) {
        size_t close = html.find('>', root);
        if (close != std::string::npos) {
            return html.substr(0, close + 1) + "<head>" + script + "</head>" + html.substr(close + 1);
        }
    }
    return script + html;
}

// Each document's capability comes from newSecret_, so a replaced page's frame addresses stop
// resolving.
DialogPages::DialogPages(std::function<std::string()> newSecret) : newSecret_(std::move(newSecret)) {}

std::optional<nlohmann::json> DialogPages::take(const nlohmann::json& change) {
    // Every change needs a string type and window and an integer seq. Any other shape, or an
    // unknown type, yields no message.
    if (!change.is_object() || !change.contains("type") || !change["type"].is_string() ||
        !change.contains("window") || !change["window"].is_string() ||
        !change.contains("seq") || !change["seq"].is_number_integer()) {
        return std::nullopt;
    }
    const std::string& type = change["type"].get_ref<const std::string&>();
    if (type == "dialog.document") {
        return takeDocument(change);
    }
    if (type == "dialog.patch") {
        return takePatch(change);
    }
    if (type == "dialog.echo" && byWindow_.count(change["window"].get<std::string>()) != 0) {
        // A probe of the live frame, answered without touching its page: a later browser has no use for it.
        return nlohmann::json{{"type", "dialog.echo"}, {"window", change["window"]}, {"seq", change["seq"]}};
    }
    return std::nullopt;
}

std::optional<nlohmann::json> DialogPages::takeDocument(const nlohmann::json& change) {
    if (!change.contains("html") || !change["html"].is_string()) {
        return std::nullopt;
    }
    std::string window = change["window"];
    auto old = byWindow_.find(window);
    if (old != byWindow_.end()) {
        windowOfCapability_.erase(old->second.capability);  // the old frame's grant ends with its page
    }
    DialogPage page;
    page.window = window;
    page.capability = newSecret_();
    page.seq = change["seq"];
    page.hostAddressed = change.contains("libraries");
    if (page.hostAddressed && !takeLibraries(change["libraries"], page.modules)) {
        return std::nullopt;
    }
    // A missing or non-array list gives no context menus, and unknown or non-string kinds are
    // skipped.
    if (change.contains("contextMenus") && change["contextMenus"].is_array()) {
        for (const nlohmann::json& kind : change["contextMenus"]) {
            if (kind.is_string() && CONTEXT_MENU_KINDS.count(kind.get<std::string>()) != 0) {
                page.contextMenus.push_back(kind);
            }
        }
    }
    const std::string& html = change["html"].get_ref<const std::string&>();
    // URLs are rewritten first, then handlers are bound, then the frame script is added. The
    // result stays in the page, reached through byCapability.
    page.html = withFrameScript(bindPageHandlers(page.hostAddressed ? withCapability(html, page.capability)
                                                                    : rewriteResourceUrls(html, page.capability, page.modules)),
                                page.capability);
    windowOfCapability_[page.capability] = window;
    // The message is built before the move empties `page`. The assignment replaces the window's
    // earlier page whole, with its patches, values and valueBytes.
    nlohmann::json message = documentMessage(page);
    byWindow_[window] = std::move(page);
    return message;
}

std::optional<nlohmann::json> DialogPages::takePatch(const nlohmann::json& change) {
    auto found = byWindow_.find(change["window"].get<std::string>());
    // A patch for a window with no current document, or without a patches array, is dropped.
    if (found == byWindow_.end() || !change.contains("patches") || !change["patches"].is_array()) {
        return std::nullopt;
    }
    DialogPage& page = found->second;
    // Only a host-addressed page takes an updated library list; on a rewritten page a list is
    // ignored.
    if (page.hostAddressed && change.contains("libraries") && !takeLibraries(change["libraries"], page.modules)) {
        return std::nullopt;
    }
    nlohmann::json patches = nlohmann::json::array();
    for (const nlohmann::json& patch : change["patches"]) {
        // One non-object patch rejects the whole change, and nothing is added to the replay.
        if (!patch.is_object()) {
            return std::nullopt;
        }
        nlohmann::json rewritten = patch;
        for (const char* field : {"html", "value"}) {
            // An input's value is the person's text, never a URL to rewrite; an attribute's may be.
            bool url = std::string(field) == "html" || (rewritten.contains("op") && rewritten["op"] == "attr");
            if (url && rewritten.contains(field) && rewritten[field].is_string()) {
                const std::string& text = rewritten[field].get_ref<const std::string&>();
                rewritten[field] = page.hostAddressed ? withCapability(text, page.capability)
                                                      : rewriteResourceUrls(text, page.capability, page.modules);
            }
        }
        // Handlers inside new html are bound the same way as in a document.
        if (rewritten.contains("html") && rewritten["html"].is_string()) {
            rewritten["html"] = bindPageHandlers(rewritten["html"].get<std::string>());
        }
        // An attribute patch on a handler name, such as op "attr" on "onclick", is turned into its
        // data-vq- form.
        if (rewritten.value("op", "") == "attr" && rewritten.contains("name") && rewritten["name"].is_string() &&
            isHandlerAttribute(rewritten["name"].get<std::string>())) {
            rewritten = handlerAttributePatch(rewritten);
        }
        patches.push_back(std::move(rewritten));
    }
    // Patches are kept in arrival order, so replay() brings a later browser's copy to the same
    // state.
    nlohmann::json message = {{"type", "dialog.patch"}, {"window", page.window}, {"seq", change["seq"]}, {"patches", std::move(patches)}};
    page.patches.push_back(message);
    return message;
}

namespace {

// A value as kept and sent on: the fields the browsers apply, of their kinds; none for an entry of
// another shape.
std::optional<nlohmann::json> keptValue(const nlohmann::json& value) {
    // An entry needs an integer node and a string value. checked and selectedIndex are kept only
    // when of the right kind, and any other field is dropped.
    if (!value.is_object() || !value.contains("node") || !value["node"].is_number_integer() ||
        !value.contains("value") || !value["value"].is_string()) {
        return std::nullopt;
    }
    nlohmann::json kept = {{"node", value["node"]}, {"value", value["value"]}};
    if (value.contains("checked") && value["checked"].is_boolean()) {
        kept["checked"] = value["checked"];
    }
    if (value.contains("selectedIndex") && value["selectedIndex"].is_number_integer()) {
        kept["selectedIndex"] = value["selectedIndex"];
    }
    return kept;
}

std::size_t valueCost(const nlohmann::json& kept) {
    // The value's length plus a fixed overhead per entry. For example, "abc" costs 3 +
    // MAX_KEPT_VALUE_OVERHEAD.
    return kept["value"].get_ref<const std::string&>().size() + MAX_KEPT_VALUE_OVERHEAD;
}

// The values as they would be kept, by node (the last of a node's entries wins).
std::map<std::int64_t, nlohmann::json> keptValues(const nlohmann::json& values) {
    // Entries of another shape are skipped.
    std::map<std::int64_t, nlohmann::json> after;
    for (const nlohmann::json& value : values) {
        if (std::optional<nlohmann::json> kept = keptValue(value)) {
            const auto node = (*kept)["node"].get<std::int64_t>();
            after[node] = std::move(*kept);
        }
    }
    return after;
}

// Drops `node`'s entries from the replay's earlier "dialog.values" messages, and messages left empty.
void dropEarlierValues(std::vector<nlohmann::json>& patches, std::int64_t node) {
    for (auto message = patches.begin(); message != patches.end();) {
        // Only values messages are touched, and document patches keep their place. Their entries
        // all came through keptValue, so each has an integer node.
        if ((*message)["type"] != "dialog.values") {
            ++message;
            continue;
        }
        nlohmann::json& entries = (*message)["values"];
        for (auto entry = entries.begin(); entry != entries.end();) {
            entry = (*entry)["node"].get<std::int64_t>() == node ? entries.erase(entry) : std::next(entry);
        }
        // A message left with no entries would replay nothing, so it is erased.
        message = entries.empty() ? patches.erase(message) : std::next(message);
    }
}

}  // namespace

// Adds up the budget the batch would leave: the page's bytes, minus each replaced node's cost,
// plus its new cost. Example: valueBytes 100, with node 3 held at cost 20 and now at 50, gives
// 130. An unchanged value cancels out.
bool DialogPages::valuesFit(const std::string& window, const nlohmann::json& values) const {
    auto found = byWindow_.find(window);
    if (found == byWindow_.end() || !values.is_array()) {
        return true;  // nothing of them is kept
    }
    const DialogPage& page = found->second;
    std::size_t bytes = page.valueBytes;
    for (const auto& [node, kept] : keptValues(values)) {
        auto earlier = page.values.find(node);
        if (earlier != page.values.end()) {
            // This cannot go below zero, because each earlier entry's cost is part of valueBytes.
            bytes -= valueCost(earlier->second);
        }
        bytes += valueCost(kept);
    }
    return bytes <= MAX_KEPT_VALUE_BYTES;
}

std::optional<nlohmann::json> DialogPages::takeValues(const std::string& window, const nlohmann::json& values) {
    auto found = byWindow_.find(window);
    // A batch over the budget is refused whole, so no part of it is kept.
    if (found == byWindow_.end() || !values.is_array() || !valuesFit(window, values)) {
        return std::nullopt;
    }
    DialogPage& page = found->second;
    nlohmann::json changed = nlohmann::json::array();
    for (auto& [node, kept] : keptValues(values)) {
        // operator[] adds a null entry for a node seen first. Null never equals a kept object, so
        // a first value is always recorded.
        nlohmann::json& last = page.values[node];
        if (last == kept) {
            continue;
        }
        // When a value is replaced, its old cost leaves the budget and its older entries leave the
        // replay, so the replay holds one value per node.
        if (!last.is_null()) {
            page.valueBytes -= valueCost(last);
            dropEarlierValues(page.patches, node);
        }
        page.valueBytes += valueCost(kept);
        last = kept;
        changed.push_back(std::move(kept));
    }
    // A batch whose values all equal the kept ones sends nothing.
    if (changed.empty()) {
        return std::nullopt;
    }
    nlohmann::json message = {{"type", "dialog.values"}, {"window", window}, {"values", std::move(changed)}};
    // Earlier entries of these nodes were dropped above, so this newest message is the one
    // replayed.
    page.patches.push_back(message);
    return message;
}

nlohmann::json DialogPages::documentMessage(const DialogPage& page) const {
    // Browsers get the frame's address under the capability, not the html itself.
    return {{"type", "dialog.document"}, {"window", page.window}, {"seq", page.seq},
            {"frame", "/frame/" + page.capability + "/index.html"}};
}

// Pages of windows not in `windows` are dropped together with their capability, so their frame
// addresses no longer resolve.
void DialogPages::keepOnly(const std::set<std::string>& windows) {
    for (auto it = byWindow_.begin(); it != byWindow_.end();) {
        if (windows.count(it->first) != 0) {
            ++it;
            continue;
        }
        windowOfCapability_.erase(it->second.capability);
        it = byWindow_.erase(it);
    }
}

// Each page's document message comes first, then its patches and values in the order taken. Echoes
// are never stored, so they are not replayed.
std::vector<nlohmann::json> DialogPages::replay() const {
    std::vector<nlohmann::json> messages;
    for (const auto& [window, page] : byWindow_) {
        messages.push_back(documentMessage(page));
        messages.insert(messages.end(), page.patches.begin(), page.patches.end());
    }
    return messages;
}

const DialogPage* DialogPages::byCapability(const std::string& capability) const {
    auto window = windowOfCapability_.find(capability);
    // at() finds the page because a capability enters windowOfCapability_ only with its page, and
    // takeDocument and keepOnly erase it before or with that page.
    return window == windowOfCapability_.end() ? nullptr : &byWindow_.at(window->second);
}

}  // namespace os::desktop::web
