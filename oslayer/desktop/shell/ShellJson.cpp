/*
 * Reads one named field of an action into the caller's variable, or returns an error text naming
 * the field when it is absent or of another JSON kind; `out` is left untouched then.
 */
#include "ShellJson.h"

#include "os/Text.h"

namespace os::desktop {

std::string utf8(const std::wstring& text) { return wideToUtf8(text); }

std::optional<std::string> ActionField::text(const nlohmann::json& action, const char* name, std::string& out) {
    const auto found = action.find(name);
    if (found == action.end() || !found->is_string()) return std::string("the action needs the text \"") + name + "\"";
    out = found->get<std::string>();
    return std::nullopt;
}

std::optional<std::string> ActionField::number(const nlohmann::json& action, const char* name, std::int64_t& out) {
    const auto found = action.find(name);
    // A number with a fraction, such as 3.5, is not an integer to nlohmann::json and gets the
    // error too.
    if (found == action.end() || !found->is_number_integer())
        return std::string("the action needs the whole number \"") + name + "\"";
    out = found->get<std::int64_t>();
    return std::nullopt;
}

}  // namespace os::desktop
