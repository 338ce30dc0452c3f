// The machine-wide settings and the user's event-log lines, which only the watcher service may
// write: the application object's calls into it. Each returns false with the text the caller
// shows when the watcher does not run or refuses.
#include <string>

#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"
#include "UI/UiSettings.h"

namespace tray {

namespace {

constexpr std::uint32_t MSG_WATCHER_NOT_RUNNING_FOR_SETTINGS = 0x70121;  // insert: the watcher's name
constexpr std::uint32_t MSG_SETTINGS_NOT_SAVED = 0x7011D;                // insert: the failure's text
constexpr std::uint32_t MSG_WATCHER_NOT_RUNNING_FOR_LOG = 0x7015A;       // insert: the watcher's name
// The watcher writes the settings' values and keeps them.
constexpr bool KEEP_VALUE = false;

}  // namespace

bool CTrayApp::SetUiDwordValue(std::wstring& out, const std::wstring& name, std::uint32_t value) {
    if (!CheckWatcherRunning(out, MSG_WATCHER_NOT_RUNNING_FOR_SETTINGS)) return false;
    const std::uint32_t result = watcherPipe.setUiDword(name, value, KEEP_VALUE);
    if (result == 0) return true;
    GetWatcherErrorText(result, out);
    return false;
}

bool CTrayApp::SetUiStringValue(std::wstring& out, const std::wstring& name, const std::wstring& value) {
    if (!CheckWatcherRunning(out, MSG_WATCHER_NOT_RUNNING_FOR_SETTINGS)) return false;
    const std::uint32_t result = watcherPipe.setUiString(name, value, KEEP_VALUE);
    if (result == 0) return true;
    GetWatcherErrorText(result, out);
    return false;
}

bool CTrayApp::SaveSettings(const vq::UiSettings& settings, std::wstring& out) {
    if (!CheckWatcherRunning(out, MSG_WATCHER_NOT_RUNNING_FOR_SETTINGS)) return false;
    const std::pair<const wchar_t*, std::uint32_t> values[] = {
        {vq::UiSettings::AUTO_REMOVE_MALWARE, settings.AutoRemoveMalware},
        {vq::UiSettings::AUTO_SUBMISSIONS, settings.AutoSubmissions},
        {vq::UiSettings::AUTO_UPDATE_INTERNAL_CONFIG, settings.AutoUpdateInternalConfig},
        {vq::UiSettings::SHOW_SAVE_YOUR_DOCUMENTS, settings.ShowSaveYourDocuments},
        {vq::UiSettings::MINIMIZE_ACTIVITY_INDICATORS, settings.MinimizeActivityIndicators},
    };
    std::wstring failure;
    bool saved = true;
    for (const auto& value : values)
        if (!(saved = SetUiDwordValue(failure, value.first, value.second))) break;
    if (saved) saved = SetUiStringValue(failure, vq::UiSettings::LANGUAGE_LOCALE, settings.LanguageLocale);
    if (!saved) out = formatMessageText(MSG_SETTINGS_NOT_SAVED, {failure});
    return saved;
}

bool CTrayApp::AppendUiEvent(std::wstring& out, std::uint32_t flag, std::uint32_t maxLines, const std::wstring& line) {
    if (!vq::WatcherPipe::isWatcherRunning()) return false;
    const std::uint32_t result = watcherPipe.appendUIEvent(flag, maxLines, line, userName);
    if (result == 0) return true;
    GetWatcherErrorText(result, out);
    return false;
}

bool CTrayApp::ClearUiEventLog(std::wstring& out, std::uint32_t flag, std::uint32_t maxLines) {
    if (!CheckWatcherRunning(out, MSG_WATCHER_NOT_RUNNING_FOR_LOG)) return false;
    // An empty name is every user's log, which only a privileged user may clear.
    const std::wstring logName = IsPrivilegedUser() ? std::wstring() : userName;
    const std::uint32_t result = watcherPipe.deleteUIEventLog(flag, maxLines, logName);
    if (result == 0) return true;
    GetWatcherErrorText(result, out);
    return false;
}

}  // namespace tray
