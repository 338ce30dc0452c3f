#pragma once
// The parameters of a reportable event put into the texts of its definition. For a parameter N:
// "%N%" is its value, "%N:list%" the entry of the list its value chooses
// ("%action:1=allowed:2=blocked%"), "%N!DATE%" its value (seconds since 1970) as a date; any other
// format word gives the value. Names compare exactly; "%N" followed by anything else stays.
#include <string>
#include <utility>
#include <vector>

namespace tray {

using EventParameter = std::pair<std::wstring, std::wstring>;  // name, value

// Every placeholder of each parameter, in the list's order; with `escape` each inserted text is
// HTML-escaped (spaces kept).
void substituteParameters(std::wstring& text, const std::vector<EventParameter>& parameters, bool escape);
void substituteParameter(std::wstring& text, const std::wstring& name, const std::wstring& value, bool escape);

}  // namespace tray
