/*
 * Loads the list of supported languages from the LanguageSupport configuration file and lets
 * callers walk it. load passes readLanguages to loadConfigurationFile. readLanguages records the
 * root's version attribute and adds one Language per language element, built from its code,
 * labelId and labelDefault children. firstLanguage and nextLanguage share cursor_.
 */
#include "UI/LanguageSupport.h"

#include "SetCursor.h"
#include "UI/ConfigurationFile.h"

namespace vq {

namespace {

// The final false skips the second existence check inside loadConfigurationFile.
const ConfigurationKind LANGUAGE_SUPPORT{L"language support", L"LanguageSupport", false};
constexpr const wchar_t* ROOT_ELEMENT = L"languageSupport";
constexpr const wchar_t* ITEM_ELEMENT = L"language";

}  // namespace

LanguageSupport::LanguageSupport() : cursor_(languages_.end()) {}
LanguageSupport::~LanguageSupport() = default;

bool LanguageSupport::load() {
    bool read = loadConfigurationFile(LANGUAGE_SUPPORT, configurationFilePath(LANGUAGE_SUPPORT.baseName),
                                      std::wstring(CONFIGURATION_NAMESPACE_HOST) + NAMESPACE_PATH,
                                      [this](const XmlDocument& document, XPathQuery& query) {
                                          readLanguages(document, query);
                                      });
    // A failed load leaves loaded_ as it was.
    if (read) loaded_ = true;
    return read;
}

void LanguageSupport::readLanguages(const XmlDocument& document, XPathQuery& query) {
    version_ = document.rootAttribute(VERSION_ATTRIBUTE);
    // languages_ is not cleared first, so a second successful load adds to what an earlier one
    // read.
    for (_xmlNode* item : query.nodes(L"/ns:" + std::wstring(ROOT_ELEMENT) + L"/ns:" + ITEM_ELEMENT)) {
        std::wstring code = query.childText(item, L"ns:code");
        std::int32_t labelId = query.childInteger(item, L"ns:labelId");
        std::wstring labelDefault = query.childText(item, L"ns:labelDefault");
        languages_.insert(Language(code, labelId, labelDefault));
    }
}

bool LanguageSupport::firstLanguage(Language& out) { return firstOf(languages_, cursor_, out); }

bool LanguageSupport::nextLanguage(Language& out) { return nextOf(languages_, cursor_, out); }

}  // namespace vq
