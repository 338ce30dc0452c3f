/*
 * Builds and reads the JSON messages that pass between an HTML dialog's host and the desktop.
 * documentMessage and patchMessage build what the host sends. readDialogInput checks an incoming
 * "dialog.event" action field by field into a DialogInput, and dialogInputAction writes a
 * DialogInput back as that same action. Window handles travel as text through windowText and
 * readWindowText. The local helpers check each field's JSON kind and range before reading it, so
 * malformed peer input ends in false with an error message rather than an exception from get.
 */
#include "protocol/HtmlDialogMessages.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

namespace os::protocol {

namespace {

// Gives the name each Op travels under in a patch. The return after the switch covers a value
// outside the enumeration, which is sent as "remove".
const char* opName(DialogPatch::Op op) {
    switch (op) {
        case DialogPatch::Op::Inner: return "inner";
        case DialogPatch::Op::Outer: return "outer";
        case DialogPatch::Op::Attr: return "attr";
        case DialogPatch::Op::Value: return "value";
        case DialogPatch::Op::Checked: return "checked";
        case DialogPatch::Op::Remove: return "remove";
    }
    return "remove";
}

// Accepts only integers from 1 up to the largest unsigned, so a peer can never name element 0. The
// value is read as int64 first, so -3 or 2^33 is rejected instead of wrapping into range.
bool readNode(const nlohmann::json& value, unsigned& node) {
    if (!value.is_number_integer()) return false;
    const auto number = value.get<std::int64_t>();
    if (number <= 0 || number > std::numeric_limits<unsigned>::max()) return false;
    node = static_cast<unsigned>(number);
    return true;
}

// An absent field leaves `out` untouched, so it keeps its default. A present field must pass
// `check` before get is called, so get never meets a value of the wrong kind.
template <class T>
bool readOptional(const nlohmann::json& object, const char* name, T& out, bool (*check)(const nlohmann::json&)) {
    const auto found = object.find(name);
    if (found == object.end()) return true;
    if (!check(*found)) return false;
    out = found->template get<T>();
    return true;
}

bool isBool(const nlohmann::json& value) { return value.is_boolean(); }
// The range of int, since DialogInput's x and y are ints.
bool isCoordinate(const nlohmann::json& value) {
    return value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
           value.get<std::int64_t>() <= std::numeric_limits<int>::max();
}
// Key codes from 0 to 255 inclusive.
bool isKey(const nlohmann::json& value) {
    return value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 255;
}

// Reads one entry of "values". "node" is required and the other fields are optional, each checked
// for kind. selectedIndex must lie between -1 and 1000000: for example, -1 is accepted and -2
// fails.
bool readValue(const nlohmann::json& entry, DialogInputValue& value) {
    if (!entry.is_object() || !entry.contains("node") || !readNode(entry["node"], value.node)) return false;
    if (entry.contains("value")) {
        if (!entry["value"].is_string()) return false;
        value.value = entry["value"].get<std::string>();
    }
    if (entry.contains("checked")) {
        if (!entry["checked"].is_boolean()) return false;
        value.checked = entry["checked"].get<bool>();
    }
    if (entry.contains("selectedIndex")) {
        const nlohmann::json& index = entry["selectedIndex"];
        if (!index.is_number_integer() || index.get<std::int64_t>() < -1 || index.get<std::int64_t>() > 1000000) {
            return false;
        }
        value.selectedIndex = index.get<long>();
    }
    return true;
}

}  // namespace

// 19 bytes hold "0x", 16 digits and the terminator. For example, window 255 gives
// "0x00000000000000FF".
std::string windowText(std::uint64_t window) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016" PRIX64, window);
    return text;
}

// Accepts exactly 18 characters, with hex digits in either case. Sixteen hex digits fill at most
// 64 bits, so the accumulation cannot overflow. For example, "0x00000000000000ff" gives 255.
std::optional<std::uint64_t> readWindowText(const std::string& text) {
    if (text.size() != 18 || text[0] != '0' || text[1] != 'x') return std::nullopt;
    std::uint64_t window = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        window = window * 16 + static_cast<std::uint64_t>(digit);
    }
    return window;
}

nlohmann::json documentMessage(std::uint64_t window, std::uint64_t seq, const std::string& html,
                               const std::vector<std::string>& libraries, const std::vector<std::string>& contextMenus) {
    return {{"type", "dialog.document"}, {"window", windowText(window)}, {"seq", seq},
            {"html", html},              {"libraries", libraries},       {"contextMenus", contextMenus}};
}

nlohmann::json patchMessage(std::uint64_t window, std::uint64_t seq, const std::vector<DialogPatch>& patches,
                            const std::vector<std::string>* libraries) {
    nlohmann::json list = nlohmann::json::array();
    for (const DialogPatch& patch : patches) {
        // Each entry carries only the fields its op uses. Attr sends null for a removed attribute,
        // Value sends an empty string when no value is set, and Remove carries only node and op.
        nlohmann::json entry = {{"node", patch.node}, {"op", opName(patch.op)}};
        switch (patch.op) {
            case DialogPatch::Op::Inner:
            case DialogPatch::Op::Outer: entry["html"] = patch.html; break;
            case DialogPatch::Op::Attr:
                entry["name"] = patch.name;
                entry["value"] = patch.value ? nlohmann::json(*patch.value) : nlohmann::json(nullptr);
                break;
            case DialogPatch::Op::Value: entry["value"] = patch.value.value_or(std::string()); break;
            case DialogPatch::Op::Checked: entry["value"] = patch.checked; break;
            case DialogPatch::Op::Remove: break;
        }
        list.push_back(std::move(entry));
    }
    nlohmann::json message = {{"type", "dialog.patch"}, {"window", windowText(window)}, {"seq", seq}, {"patches", std::move(list)}};
    // The libraries list is added only when a pointer is passed, so the default call leaves the
    // key out.
    if (libraries != nullptr) message["libraries"] = *libraries;
    return message;
}

bool readDialogInput(const nlohmann::json& action, DialogInput& input, std::string& error) {
    // Resetting first clears fields left by an earlier call. On a failure, the fields read before
    // the error stay set in `input`.
    input = DialogInput();
    if (!action.is_object() || !action.contains("action") || action["action"] != "dialog.event") {
        error = "not a dialog.event action";
        return false;
    }
    std::optional<std::uint64_t> window;
    // A missing window, a non-string window or badly formed handle text all leave `window` empty
    // and fall into the same error.
    if (action.contains("window") && action["window"].is_string()) window = readWindowText(action["window"].get<std::string>());
    if (!window) {
        error = "window is not a window handle";
        return false;
    }
    input.window = *window;
    if (!action.contains("node") || !readNode(action["node"], input.node)) {
        error = "node is not an element number";
        return false;
    }
    // A missing or non-string event becomes the empty string, which matches no name in
    // DIALOG_EVENTS and so ends in "unknown event".
    const std::string event = action.contains("event") && action["event"].is_string() ? action["event"].get<std::string>() : "";
    bool known = false;
    for (const char* name : DIALOG_EVENTS) known = known || event == name;
    if (!known) {
        error = "unknown event";
        return false;
    }
    input.event = event;
    // The optional fields are checked in this order, and the first failure stops the rest. Absent
    // fields keep DialogInput's defaults of 0 or false.
    if (!readOptional(action, "key", input.key, isKey) || !readOptional(action, "shift", input.shift, isBool) ||
        !readOptional(action, "ctrl", input.ctrl, isBool) || !readOptional(action, "alt", input.alt, isBool) ||
        !readOptional(action, "x", input.x, isCoordinate) || !readOptional(action, "y", input.y, isCoordinate)) {
        error = "key, modifier or position out of range";
        return false;
    }
    if (action.contains("values")) {
        const nlohmann::json& values = action["values"];
        // The count is checked before any entry is read, so a long array is rejected without
        // parsing its entries.
        if (!values.is_array() || values.size() > MAX_DIALOG_VALUES) {
            error = "values is not a list of at most 4096 entries";
            return false;
        }
        // One bad entry rejects the whole action, but the entries pushed before it stay in
        // input.values.
        for (const nlohmann::json& entry : values) {
            DialogInputValue value;
            if (!readValue(entry, value)) {
                error = "a value names no element or has a field of the wrong kind";
                return false;
            }
            input.values.push_back(std::move(value));
        }
    }
    return true;
}

// Writes every field, defaults included, although readDialogInput accepts most of them as absent.
// Each value's optional parts appear only when they are set.
nlohmann::json dialogInputAction(const DialogInput& input) {
    nlohmann::json values = nlohmann::json::array();
    for (const DialogInputValue& value : input.values) {
        nlohmann::json entry = {{"node", value.node}};
        if (value.value) entry["value"] = *value.value;
        if (value.checked) entry["checked"] = *value.checked;
        if (value.selectedIndex) entry["selectedIndex"] = *value.selectedIndex;
        values.push_back(std::move(entry));
    }
    return {{"action", "dialog.event"}, {"window", windowText(input.window)}, {"node", input.node},
            {"event", input.event},     {"key", input.key},                   {"shift", input.shift},
            {"ctrl", input.ctrl},       {"alt", input.alt},                   {"x", input.x},
            {"y", input.y},             {"values", std::move(values)}};
}

}  // namespace os::protocol
