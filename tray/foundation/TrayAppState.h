#pragma once
// What the tray's application object holds and answers without a window: the user, the program
// folder, the uptime count, the product's title and version texts, and the languages with the
// three files picked per language (the help file, the skin library and the message library). The
// application object of the program holds one and calls it from its start-up and its handlers.
#include <cstdint>
#include <string>
#include <vector>

#include "UI/LanguagePickedFile.h"
#include "UI/LanguageSupport.h"

namespace tray {

// The build number of a product version: its part after the last "."; the whole version when it
// has no "." or ends in one.
std::wstring buildNumberOf(const std::wstring& productVersion);

class TrayAppState {
public:
    // One language the user interface offers: its code ("EN_US"), the message of its label, and
    // the name shown when the message library has no label.
    struct SupportedLanguage {
        std::wstring code;
        std::uint32_t textId;
        std::wstring englishName;
    };

    static constexpr const wchar_t* HELP_FILE = L"KWZTPN.chm";
    static constexpr const wchar_t* SKIN_LIBRARY = L"PanelSkin.dll";
    static constexpr const wchar_t* MESSAGE_LIBRARY = L"PanelTexts.dll";
    // The line the tray log gives a failed user name.
    static constexpr std::uint32_t USER_NAME_LOG_LINE = 1805;

    // The languages offered when the installed language list cannot be read.
    static const std::vector<SupportedLanguage>& builtInLanguages();

    // Message MSG_APP_TITLE: the caption of the tray's boxes.
    std::wstring GetAppTitle() const;
    // Message MSG_VERSION_TEXT with the build number (the product version's part after its last
    // "."; the whole version when it has none or ends in one), computed once.
    std::wstring GetProductVersionText();
    // Seconds since the system started, counting the wraps of the millisecond tick.
    std::uint32_t GetUptimeSeconds();
    // The account's name from the system names the tray log and the user's event log. A missing
    // name, or one that cannot stay one file name, is refused with a tray-log line and false.
    bool GetUserName();

    // Picks the file for the user-interface language below the current directory: 0,
    // LanguagePickedFile::FALLBACK_PICKED or NOTHING_PICKED.
    std::uint32_t PickLanguageFile(vq::LanguagePickedFile& picker, const std::wstring& fileName);
    // Loads programFolder\<language>\PanelTexts.dll and makes it the message formatter's library in
    // that language; false, with the texts in use unchanged, when it cannot be loaded.
    bool LoadMessagesLibrary(const std::wstring& language);
    // The languages of the installed list, in its order, or the built-in ones without it.
    void BuildSupportedLanguages();
    // The language's label from the message library; its English name and false when the library
    // has none. An index outside the list throws std::invalid_argument.
    bool GetLanguageLabel(std::size_t index, std::wstring& out) const;
    // The picker's labels become those of the supported languages, in their order.
    void RegisterLanguageLabels(vq::LanguagePickedFile& picker) const;
    // The label of the first supported language with exactly this code; false when none has it.
    bool FindSupportedLanguage(const std::wstring& code, std::wstring& out) const;
    // The language folder picked for the skin library; false when none is picked.
    bool GetResourceDllPath(std::wstring& out) const;

    std::uint32_t tickWrapCount = 0;
    std::uint32_t lastTick = 0;
    std::wstring programFolder;
    std::wstring userName;
    vq::LanguageSupport languageSupport;
    std::vector<SupportedLanguage> supportedLanguages;
    std::wstring versionText;
    vq::LanguagePickedFile helpFile;
    vq::LanguagePickedFile skinLibrary;
    vq::LanguagePickedFile messageLibrary;
};

}  // namespace tray
