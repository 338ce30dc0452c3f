#include "BrowserMessages.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "protocol/HtmlDialogMessages.h"

namespace os::desktop::web {

namespace {

using nlohmann::json;

// The page's texts are names and ids (an icon, a button, an event): short.
constexpr std::size_t MAX_FIELD_TEXT = 256;
// A path of the machine in a file chooser: at most 260 characters, of up to four bytes each.
constexpr std::size_t MAX_FIELD_PATH = 260 * 4;
// A refused text is named in the log by its start only.
constexpr std::size_t MAX_LOGGED_TEXT = 200;

enum class Kind { Text, Path, Whole, Window, Flag, List };

struct Field {
    const char* name;
    Kind kind;
    bool required;
};

struct ActionShape {
    const char* name;
    std::vector<Field> fields;  // besides "action"
};

// What a person can do in the browser, and the fields the page sends with each; session changes
// and other actions come from elsewhere. The actions check their values' ranges themselves.
const std::vector<ActionShape>& browserActions() {
    static const Field window{"window", Kind::Window, true};
    static const Field icon{"icon", Kind::Text, true};
    static const Field pointX{"x", Kind::Whole, false};
    static const Field pointY{"y", Kind::Whole, false};
    static const Field seq{"seq", Kind::Whole, true};
    static const std::vector<ActionShape> actions = {
        {"icon.click", {icon, pointX, pointY}},
        {"icon.doubleclick", {icon, pointX, pointY}},
        {"icon.rightclick", {icon, pointX, pointY}},
        {"balloon.click", {icon}},
        {"balloon.timeout", {icon}},
        {"menu.choose", {{"menu", Kind::Whole, true}, {"item", Kind::Whole, true}}},
        {"menu.dismiss", {{"menu", Kind::Whole, true}}},
        {"box.answer", {{"box", Kind::Whole, true}, {"button", Kind::Text, true}}},
        {"window.close", {window}},
        {"window.activate", {window}},
        {"dialog.event",
         {window, {"node", Kind::Whole, true}, {"event", Kind::Text, true}, {"key", Kind::Whole, false},
          {"shift", Kind::Flag, false}, {"ctrl", Kind::Flag, false}, {"alt", Kind::Flag, false}, pointX, pointY,
          {"values", Kind::List, false}}},
        {"dialog.ack", {window, seq}},
        {"dialog.echo", {window, seq}},
        {"chooser.show", {{"chooser", Kind::Whole, true}, {"folder", Kind::Path, true}, {"filter", Kind::Whole, false}}},
        {"chooser.choose", {{"chooser", Kind::Whole, true}, {"name", Kind::Path, true}}},
        {"chooser.cancel", {{"chooser", Kind::Whole, true}}},
    };
    return actions;
}

bool hasKind(const json& value, Kind kind) {
    switch (kind) {
        case Kind::Text: return value.is_string() && value.get_ref<const std::string&>().size() <= MAX_FIELD_TEXT;
        case Kind::Path: return value.is_string() && value.get_ref<const std::string&>().size() <= MAX_FIELD_PATH;
        case Kind::Whole:
            return value.is_number_integer() &&
                   !(value.is_number_unsigned() &&
                     value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
        case Kind::Window:
            return value.is_string() && protocol::readWindowText(value.get_ref<const std::string&>()).has_value();
        case Kind::Flag: return value.is_boolean();
        case Kind::List: return value.is_array();
    }
    return false;
}

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Text: return "a text of at most 256 characters";
        case Kind::Path: return "a path of at most 1040 bytes";
        case Kind::Whole: return "a whole number";
        case Kind::Window: return "a window as 0x and 16 hex digits";
        case Kind::Flag: return "true or false";
        case Kind::List: return "a list";
    }
    return "";
}

// What is wrong with the action's shape; none when every field is one the action takes, of its kind.
std::optional<std::string> shapeProblem(const json& action, const ActionShape& shape) {
    for (const auto& [name, value] : action.items()) {
        if (name == "action") continue;
        const Field* field = nullptr;
        for (const Field& known : shape.fields)
            if (name == known.name) field = &known;
        if (field == nullptr) return "\"" + name.substr(0, MAX_FIELD_TEXT) + "\" is not a field of " + shape.name;
        if (!hasKind(value, field->kind)) return "\"" + name + "\" must be " + kindName(field->kind);
    }
    for (const Field& field : shape.fields)
        if (field.required && !action.contains(field.name)) return std::string(shape.name) + " needs \"" + field.name + "\"";
    return std::nullopt;
}

const ActionShape* shapeOf(const json& action) {
    if (!action.is_object() || !action.contains("action") || !action["action"].is_string()) return nullptr;
    const std::string& name = action["action"].get_ref<const std::string&>();
    for (const ActionShape& shape : browserActions())
        if (name == shape.name) return &shape;
    return nullptr;
}

}  // namespace

std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string resultMessage(const std::string& action, const json& result) {
    return dumpJson({{"type", "result"}, {"action", action}, {"result", result}});
}

BrowserMessages::BrowserMessages(SessionView& session, DialogPages& dialogs) : session_(session), dialogs_(dialogs) {}

BrowserAnswers BrowserMessages::take(const std::string& text) {
    const json action = json::parse(text, nullptr, false);
    const ActionShape* shape = shapeOf(action);
    std::optional<std::string> problem;
    if (shape == nullptr) {
        problem = "not an action of the browser";
    } else {
        problem = shapeProblem(action, *shape);
    }
    const bool dialogEvent = shape != nullptr && std::string(shape->name) == "dialog.event";
    if (!problem && dialogEvent && action.contains("values") &&
        !dialogs_.valuesFit(action["window"].get_ref<const std::string&>(), action["values"])) {
        problem = "the dialog's input values would pass the bound of what it keeps";
    }
    json result;
    if (problem) {
        result = {{"error", *problem}};
    } else {
        try {
            result = session_.act(action);
        } catch (const std::exception& error) {
            result = {{"error", error.what()}};
        }
    }
    BrowserAnswers answers;
    const bool taken = result.is_object() && !result.contains("error");
    // What the person typed or ticked, so that every other browser, and one that comes later, shows
    // it too (the person's browser has it already). Kept only once the dialog took the event.
    if (taken && dialogEvent && action.contains("values")) {
        if (std::optional<json> values = dialogs_.takeValues(action["window"].get_ref<const std::string&>(), action["values"]))
            answers.forOthers = dumpJson(*values);
    }
    if (!taken) {
        const std::string error = result.is_object() && result.contains("error") && result["error"].is_string()
                                      ? result["error"].get<std::string>()
                                      : std::string("no answer");
        // Quoted as JSON, so that a text of any bytes stays one line of the log.
        answers.refusal = "refused a browser's message: " + dumpJson(error) + " " + dumpJson(text.substr(0, MAX_LOGGED_TEXT));
    }
    answers.reply = resultMessage(shape != nullptr ? shape->name : "", result);
    return answers;
}

}  // namespace os::desktop::web
