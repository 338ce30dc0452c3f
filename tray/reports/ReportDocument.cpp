#include "reports/ReportDocument.h"

#include "UI/ConfigurationFile.h"
#include "utility/BaseError.h"
#include "utility/StringConversion.h"

namespace tray {

ReportDocument::ReportDocument(const std::wstring& text, const wchar_t* namespacePath)
    : document_(vq::XmlDocument::parseUtf8(vq::toUtf8(text))),
      query_(document_, std::wstring(vq::CONFIGURATION_NAMESPACE_HOST) + namespacePath) {}

std::wstring reportFailureText(const std::exception& error) {
    const auto* baseError = dynamic_cast<const vq::BaseError*>(&error);
    std::wstring text = baseError != nullptr ? baseError->getDescription() : vq::utf8ToWide(error.what());
    // The parser ends each of its messages with a line break; the log keeps one line per failure.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    for (wchar_t& c : text)
        if (c == L'\n' || c == L'\r') c = L' ';
    return text;
}

}  // namespace tray
