#pragma once
// How the shell parts write window handles and texts into the session's state, and read the
// fields of an action.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "protocol/HtmlDialogMessages.h"

namespace os::desktop {

// A window handle as the session state writes it.
using protocol::windowText;
std::string utf8(const std::wstring& text);

// An action's field; an error text (for {"error": ...}) when it is missing or of another kind.
struct ActionField {
    static std::optional<std::string> text(const nlohmann::json& action, const char* name, std::string& out);
    static std::optional<std::string> number(const nlohmann::json& action, const char* name, std::int64_t& out);
};

}  // namespace os::desktop
