// The control centre's options page: the user-interface options as check boxes and a language
// choice, the versions, saving the options (machine-wide through the watcher, per user in the
// user's hive), the check for updates and help.
#include <string>

#include "control-center/CControlCenterDlg.h"
#include "control-center/ControlCenterButtons.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "dialogs/UpdateDialogsLink.h"

namespace tray {

namespace {

// Message ids, each given to loadMessageText or formatMessageText below.
constexpr std::uint32_t MSG_AUTO_SUBMIT_OPTION = 0x700CD;
constexpr std::uint32_t MSG_CHECK_FOR_UPDATES = 0x70047;
constexpr std::uint32_t MSG_CONFIGURATION_VERSION = 0x70100;
constexpr std::uint32_t MSG_PRODUCT_VERSION = 0x70101;
constexpr std::uint32_t MSG_BOTH_REMOVE_AND_PROMPT = 0x7007A;
constexpr std::uint32_t MSG_SETTINGS_SAVED = 0x7007C;
constexpr std::uint32_t MSG_NOTHING_CHANGED = 0x7007D;
constexpr std::uint32_t MSG_RESTART_FOR_LANGUAGE = 0x70178;
constexpr std::uint32_t MSG_REMOVAL_UNDER_WAY = 0x70080;
constexpr std::uint32_t MSG_UPDATE_UNDER_WAY = 0x70081;
constexpr std::uint32_t MSG_CHECK_NOT_STARTED = 0x70082;

// One element id and the message whose text FillOptionsPage writes into that element on every fill
// pass.
struct OptionText {
    const wchar_t* id;
    std::uint32_t text;
};

const OptionText OPTION_TEXTS[] = {
    {L"AutoremoveOptionDescription", 0x700FC},       {L"PromtToSaveOptionDescription", 0x700FD},
    {L"ShowProgressOptionDescription", 0x700FE},     {L"ShowRemovalOptionDescription", 0x700FF},
    {L"minimize_activity_indicators_text", 0x70159}, {L"select_language_label", 0x70177},
};

// The check boxes of the page and the options they show.
struct OptionBox {
    const wchar_t* id;
    // A pointer to the option's member, so a single loop can bind every box to its own setting and
    // write the tick back into it.
    std::atomic<std::uint32_t> vq::UiSettings::*option;
};

// ShowMalwareRemovalInProgress and ShowMalwareRemoved appear here but not in MACHINE_OPTIONS, so
// OnSaveSettingsClick stores them per user through saveUserFlags.
const OptionBox OPTION_BOXES[] = {
    {L"hide_malware_detected", &vq::UiSettings::AutoRemoveMalware},
    {L"show_save_your_documents", &vq::UiSettings::ShowSaveYourDocuments},
    {L"show_malware_removal_in_progress", &vq::UiSettings::ShowMalwareRemovalInProgress},
    {L"show_malware_removed", &vq::UiSettings::ShowMalwareRemoved},
    {L"auto_submit_to_mirel", &vq::UiSettings::AutoSubmissions},
    {L"minimize_activity_indicators", &vq::UiSettings::MinimizeActivityIndicators},
};

// The check-box options saved machine-wide through the watcher; the language goes with them.
std::atomic<std::uint32_t> vq::UiSettings::* const MACHINE_OPTIONS[] = {
    &vq::UiSettings::AutoRemoveMalware,
    &vq::UiSettings::ShowSaveYourDocuments,
    &vq::UiSettings::AutoSubmissions,
    &vq::UiSettings::MinimizeActivityIndicators,
};

// Returns true as soon as one machine option or the language differs. For example, if only
// ShowMalwareRemoved changed, it returns false and the machine-wide save is skipped.
bool machineOptionsDiffer(const vq::UiSettings& a, const vq::UiSettings& b) {
    for (auto option : MACHINE_OPTIONS)
        if ((a.*option).load() != (b.*option).load()) return true;
    return a.LanguageLocale != b.LanguageLocale;
}

// Puts back only the machine options and the language. Edits to the per-user flags survive, so
// they can still be saved after a failed machine save.
void restoreMachineOptions(vq::UiSettings& settings, const vq::UiSettings& before) {
    for (auto option : MACHINE_OPTIONS) (settings.*option).store((before.*option).load());
    settings.LanguageLocale = before.LanguageLocale;
}

}  // namespace

// Works in both directions: a fill pass writes settings and texts into the page, and a save pass
// reads the boxes and the language back into app_.uiSettings.
void CControlCenterDlg::FillOptionsPage(os::CDataExchange* exchange) {
    vq::UiSettings& settings = app_.uiSettings;
    const bool saving = exchange->m_bSaveAndValidate != os::FALSE;
    // The page gives its options back only to the save command.
    if (!saving || optionsPending) {
        // Either way, the option ends up normalised to 0 or 1. A stored 5 shows as ticked and
        // becomes 1.
        for (const OptionBox& box : OPTION_BOXES) {
            int ticked = (settings.*box.option) != 0 ? 1 : 0;
            DDX_DHtml_CheckBox(exchange, box.id, ticked);
            settings.*box.option = ticked != 0 ? 1 : 0;
        }
        // On a fill pass the language select is not bound here; it is built below as markup.
        // Clearing optionsPending means a later save pass that does not come from the save command
        // leaves the settings alone.
        if (saving) {
            std::wstring language = settings.LanguageLocale;
            DDX_DHtml_SelectValue(exchange, L"languageSelect", language);
            settings.LanguageLocale = language;
            optionsPending = false;
        }
    }
    // Save passes end here, because everything below only writes texts and markup into the page.
    if (saving) return;

    std::wstring text = formatMessageText(MSG_AUTO_SUBMIT_OPTION, {SharedString(STRING_RESEARCH_NAME)});
    DDX_DHtml_ElementInnerHtml(exchange, L"auto_submit_option_checkbox_text", text);
    const std::wstring configVersion = app_.GetConfigVersion();
    // When the configuration version is empty or "0", the config_version element keeps whatever
    // the page already had.
    if (!configVersion.empty() && configVersion != L"0") {
        text = configVersion;
        DDX_DHtml_ElementInnerText(exchange, L"config_version", text);
    }
    const std::wstring productVersion = app_.GetProductVersionText();
    if (!productVersion.empty()) {
        text = productVersion;
        DDX_DHtml_ElementInnerText(exchange, L"product_version", text);
    }
    for (const OptionText& option : OPTION_TEXTS) {
        text = loadMessageText(option.text);
        DDX_DHtml_ElementInnerText(exchange, option.id, text);
    }
    std::wstring languages;
    // When BuildSelectHtml returns 2 or more, a select is shown. Otherwise only the current
    // language's label is shown in bold, and if that language is not supported the element is left
    // as it was.
    if (BuildSelectHtml(languages, app_.messageLibrary, L"languageSelect", settings.LanguageLocale) >= 2) {
        DDX_DHtml_ElementInnerHtml(exchange, L"select_language", languages);
    } else {
        std::wstring label;
        if (app_.FindSupportedLanguage(settings.LanguageLocale, label)) {
            languages = L"<span class=\"bold\">" + label + L"</span>";
            DDX_DHtml_ElementInnerHtml(exchange, L"select_language", languages);
        }
    }
    text = loadMessageText(MSG_CONFIGURATION_VERSION);
    DDX_DHtml_ElementInnerHtml(exchange, L"ConfigurationVersion", text);
    text = loadMessageText(MSG_PRODUCT_VERSION);
    DDX_DHtml_ElementInnerHtml(exchange, L"ProductVersion", text);
    std::wstring updates;
    // The check-for-updates image button carries the id CheckForUpdates.
    BuildImageHtml(updates, L"b_updates.png", L"b_updates_f2.png", L"CheckForUpdates",
                   formatMessageText(MSG_CHECK_FOR_UPDATES, {SharedString(STRING_PRODUCT_NAME), app_.GetAppTitle()}),
                   true, false);
    DDX_ElementHtml(exchange, L"settings_tab_check_for_updates", updates, false);
    const ButtonTable buttons = controlCenterButtons(PAGE_OPTIONS_VIEW);
    DDX_ButtonTable(exchange, buttons.rows, buttons.count);
}

// Takes a copy of the settings first, so each later step can compare against it or roll back to
// it.
os::HRESULT CControlCenterDlg::OnSaveSettingsClick(os::IHTMLElement*) {
    vq::UiSettings& settings = app_.uiSettings;
    const vq::UiSettings before(settings);
    // Without this flag, the UpdateData(TRUE) save pass in FillOptionsPage would not read the
    // boxes or the language.
    optionsPending = true;
    UpdateData(os::TRUE);
    bool machineSaved = false;
    if (machineOptionsDiffer(settings, before)) {
        // If auto removal and the save-documents prompt are both ticked, the user is asked. OK
        // keeps auto removal and turns the prompt off. Cancel restores every setting, per-user
        // ticks included, and redraws the page.
        if (settings.AutoRemoveMalware != 0 && settings.ShowSaveYourDocuments != 0) {
            const int answer = Box(loadMessageText(MSG_BOTH_REMOVE_AND_PROMPT), os::MB_OKCANCEL | os::MB_ICONEXCLAMATION);
            // Returns at once, leaving the settings as read from the page and nothing saved.
            if (answer == CLOSED_WHILE_BOX_OPEN) return os::S_OK;
            if (answer == os::IDCANCEL) {
                settings = before;
                UpdateData(os::FALSE);
                return os::S_OK;
            }
            settings.ShowSaveYourDocuments = 0;
            UpdateData(os::FALSE);
        }
        std::wstring errorText;
        // On failure, the machine options and the language roll back while the per-user flags keep
        // their new values. Those flags are still saved below if they changed.
        if (!app_.SaveSettings(settings, errorText)) {
            restoreMachineOptions(settings, before);
            UpdateData(os::FALSE);
            if (Box(errorText, os::MB_ICONHAND) == CLOSED_WHILE_BOX_OPEN) return os::S_OK;
        } else {
            machineSaved = true;
            if (settings.LanguageLocale != before.LanguageLocale) app_.ChangeLanguage(settings.LanguageLocale);
            // The agent is told only when auto removal or auto submission changed. A failed send
            // is only logged, and the settings stay saved.
            if (settings.AutoRemoveMalware != before.AutoRemoveMalware ||
                settings.AutoSubmissions != before.AutoSubmissions) {
                if (!app_.SendAutoremoveStatusCmd(settings.AutoRemoveMalware != 0, settings.AutoSubmissions != 0,
                                                  settings.AutoUpdateInternalConfig != 0))
                    writeTrayLog(L"Failed to send UI_AUTOREMOVE_STATUS to agent.");
            }
        }
    }
    const bool userFlagsChanged = settings.ShowMalwareRemovalInProgress != before.ShowMalwareRemovalInProgress ||
                                  settings.ShowMalwareRemoved != before.ShowMalwareRemoved;
    if (userFlagsChanged) settings.saveUserFlags();
    // Reached when nothing was saved, including after a failed machine save with no per-user
    // change.
    if (!userFlagsChanged && !machineSaved) {
        Box(loadMessageText(MSG_NOTHING_CHANGED), os::MB_ICONASTERISK);
        return os::S_OK;
    }
    // A new language reaches the agent only when it starts again: the person may restart it now.
    bool ok = false;
    const os::DWORD state = app_.GetAgentServiceState(ok);
    // A start-pending agent counts as up, so it is also offered the restart.
    const bool agentUp = state == os::SERVICE_RUNNING || state == os::SERVICE_START_PENDING;
    if (!agentUp || settings.LanguageLocale == before.LanguageLocale) {
        Box(loadMessageText(MSG_SETTINGS_SAVED), os::MB_ICONASTERISK);
        return os::S_OK;
    }
    // Shows the saved text and the restart text together in a single restart prompt.
    app_.PromptRestartAgent(loadMessageText(MSG_SETTINGS_SAVED) + L"  " + loadMessageText(MSG_RESTART_FOR_LANGUAGE));
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnCheckForUpdatesClick(os::IHTMLElement*) {
    // The checks run in order: the agent must be running, no removal and no update may be under
    // way, and an update-check dialog that is already open only gets the focus.
    if (!RequireAgentRunning(true)) return os::S_OK;
    if (app_.removalInProgress != 0) {
        Box(loadMessageText(MSG_REMOVAL_UNDER_WAY), os::MB_ICONHAND);
        return os::S_OK;
    }
    if (app_.updateInProgress != 0) {
        Box(loadMessageText(MSG_UPDATE_UNDER_WAY), os::MB_ICONEXCLAMATION);
        return os::S_OK;
    }
    if (app_.updateCheckDialog != nullptr) {
        focusUpdateCheckDialog(app_);
        return os::S_OK;
    }
    if (!openUpdateCheckDialog(app_, *this)) return os::S_OK;
    // Marked as in progress before the command is sent. If the send fails, the dialogs close and
    // CancelUpdate undoes the mark.
    app_.updateInProgress = 1;
    if (!app_.SendCheckForUpdateCmd()) {
        closeUpdateDialogs(app_);
        Box(loadMessageText(MSG_CHECK_NOT_STARTED), os::MB_ICONHAND);
        writeTrayLog(L"CControlCenterDlg failed to send \"Check for Update\" command to the agent.");
        app_.CancelUpdate(false);
    }
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnHelpClick(os::IHTMLElement*) {
    app_.ShowHelp();
    return os::S_OK;
}

}  // namespace tray
