// The languages of the user interface and the files picked per language (TrayAppState.h).
#include <stdexcept>

#include "foundation/TrayAppState.h"
#include "foundation/TrayTexts.h"
#include "UI/LocaleTable.h"
#include "UI/MsgFormatter.h"
#include "UI/UiSettings.h"
#include "os/Resources.h"
#include "utility/SystemStrings.h"

namespace tray {

const std::vector<TrayAppState::SupportedLanguage>& TrayAppState::builtInLanguages() {
    // Built on the first call and shared by every later call. The ids are message identifiers; the
    // English names are the fallbacks GetLanguageLabel uses.
    static const std::vector<SupportedLanguage> languages = {
        {L"CS_CZ", 0x7016E, L"Czech"},      {L"DE_DE", 0x7016F, L"German"},
        {L"EN_US", 0x70170, L"English"},    {L"ES_ES", 0x70171, L"Spanish"},
        {L"FR_FR", 0x70172, L"French"},     {L"IT_IT", 0x70173, L"Italian"},
        {L"NL_NL", 0x70174, L"Dutch"},      {L"PL_PL", 0x70175, L"Polish"},
        {L"PT_BR", 0x70176, L"Portuguese"}, {L"JA_JP", 0x70179, L"Japanese"},
        {L"KO_KR", 0x7017A, L"Korean"},     {L"ZH_CN", 0x7017B, L"Simplified Chinese"},
        {L"ZH_TW", 0x7017C, L"Traditional Chinese"},
    };
    return languages;
}

std::uint32_t TrayAppState::PickLanguageFile(vq::LanguagePickedFile& picker, const std::wstring& fileName) {
    vq::StackStringTempl<> current;
    vq::getCurrentDirectory(current);
    // The base is the process's current directory, not programFolder, so the result depends on the
    // directory at the moment of the call.
    picker.setBase(current.str());
    picker.setFile(fileName);
    // Base and file are set first so this pick uses them; the language comes from the
    // user-interface settings.
    return picker.pickLanguage(vq::uiSettings.LanguageLocale);
}

bool TrayAppState::LoadMessagesLibrary(const std::wstring& language) {
    // For programFolder "P" and language "DE_DE" the path is "P\DE_DE\PanelTexts.dll".
    const std::wstring path = programFolder + L"\\" + language + L"\\" + MESSAGE_LIBRARY;
    const os::HMODULE library = os::LoadLibraryW(path.c_str());
    if (library == nullptr) return false;
    vq::MsgFormatter* formatter = vq::MsgFormatter::get();
    // The formatter is initialized only if it has not been loaded yet; later loads just switch its
    // module and language id.
    if (!formatter->isLoaded()) formatter->initialize(0);
    formatter->setModule(library);
    formatter->setLanguageId(vq::localeNameToLangId(language));
    return true;
}

void TrayAppState::BuildSupportedLanguages() {
    if (!languageSupport.load()) {
        // Appended to whatever the list already holds.
        supportedLanguages.insert(supportedLanguages.end(), builtInLanguages().begin(), builtInLanguages().end());
        return;
    }
    // A placeholder that firstLanguage and nextLanguage fill in; the loop ends as soon as either
    // returns false.
    vq::LanguageSupport::Language language(L"", 0, L"");
    for (bool more = languageSupport.firstLanguage(language); more; more = languageSupport.nextLanguage(language)) {
        supportedLanguages.push_back(SupportedLanguage{language.getCode(),
                                                       static_cast<std::uint32_t>(language.getLabelId()),
                                                       language.getLabelDefault()});
    }
}

bool TrayAppState::GetLanguageLabel(std::size_t index, std::wstring& out) const {
    if (index >= supportedLanguages.size()) throw std::invalid_argument("no supported language at this index");
    const SupportedLanguage& language = supportedLanguages[index];
    bool found = false;
    // loadMessageText sets found; a label missing from the library falls back to the English name.
    out = loadMessageText(language.textId, &found);
    if (!found) out = language.englishName;
    return found;
}

void TrayAppState::RegisterLanguageLabels(vq::LanguagePickedFile& picker) const {
    // Cleared first so the picker holds exactly the current list's labels, in the same order.
    picker.clearLabels();
    for (std::size_t index = 0; index < supportedLanguages.size(); ++index) {
        std::wstring label;
        // The return value is ignored because either the library's label or the English name is
        // usable.
        GetLanguageLabel(index, label);
        picker.addLabel(supportedLanguages[index].code, label);
    }
}

bool TrayAppState::FindSupportedLanguage(const std::wstring& code, std::wstring& out) const {
    for (std::size_t index = 0; index < supportedLanguages.size(); ++index) {
        // Codes compare exactly, case included, and the first match wins.
        if (supportedLanguages[index].code == code) {
            GetLanguageLabel(index, out);
            return true;
        }
    }
    return false;
}

bool TrayAppState::GetResourceDllPath(std::wstring& out) const {
    // The picker's current result, which is empty when it picked nothing.
    out = skinLibrary.picked();
    return !out.empty();
}

}  // namespace tray
