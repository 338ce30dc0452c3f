#include "UI/ReportableEventCore.h"

#include "UI/LanguagePickedFile.h"

namespace vq {

ReportableEventCore::ReportableEventCore(const ConfigurationKind& kind) : kind_(kind) {}

ReportableEventCore::~ReportableEventCore() = default;

std::wstring ReportableEventCore::locateFile(const std::wstring& language) {
    // The first load scans the language folders; a later one (a change of the user-interface
    // language) picks again from that scan. Whether the pick fell back does not matter here: any
    // picked folder serves.
    if (!picker_) {
        picker_ = std::make_unique<LanguagePickedFile>(configurationFolderPath(),
                                                       kind_.baseName + std::wstring(CONFIGURATION_EXTENSION));
        picker_->pickLanguage(language);
    } else {
        picker_->pick(language);
    }
    std::wstring path;
    picker_->getPath(path);
    return path;
}

bool ReportableEventCore::load(const std::wstring& language) {
    std::wstring namespaceUri;
    getNamespaceUri(namespaceUri);
    return loadConfigurationFile(kind_, locateFile(language), namespaceUri,
                                 [this](const XmlDocument& document, XPathQuery& query) {
                                     version_ = document.rootAttribute(VERSION_ATTRIBUTE);
                                     readConfig(document.rootElement(), query);
                                 });
}

}  // namespace vq
