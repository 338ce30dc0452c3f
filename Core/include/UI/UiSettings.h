#pragma once
// The tray program's record of the options the user can change: five machine-wide options and the
// user-interface language under HKEY_LOCAL_MACHINE\<product key>\Ui\, two per-user flags under
// HKEY_CURRENT_USER\<product key>\Ui\. One record lives in the process (vq::uiSettings).
//
// The product key ("SOFTWARE\<CompanyName>\<ProductName>\<ApplicationName>") is the one the
// program's product identity gives (vq::getProductRegistryPath).
#include <atomic>
#include <cstdint>
#include <string>

#include "os/Types.h"

namespace vq {

class UiSettings {
public:
    static constexpr const wchar_t* SUBKEY = L"\\Ui\\";

    // The names of the values under that key, as the record's fields are named. The machine-wide
    // ones are written for the tray program by the watcher service, which writes no other.
    static constexpr const wchar_t* AUTO_REMOVE_MALWARE = L"AutoRemoveMalware";
    static constexpr const wchar_t* SHOW_SAVE_YOUR_DOCUMENTS = L"ShowSaveYourDocuments";
    static constexpr const wchar_t* AUTO_SUBMISSIONS = L"AutoSubmissions";
    static constexpr const wchar_t* AUTO_UPDATE_INTERNAL_CONFIG = L"AutoUpdateInternalConfig";
    static constexpr const wchar_t* MINIMIZE_ACTIVITY_INDICATORS = L"MinimizeActivityIndicators";
    static constexpr const wchar_t* LANGUAGE_LOCALE = L"LanguageLocale";
    static constexpr const wchar_t* SHOW_MALWARE_REMOVAL_IN_PROGRESS = L"ShowMalwareRemovalInProgress";
    static constexpr const wchar_t* SHOW_MALWARE_REMOVED = L"ShowMalwareRemoved";

    UiSettings();
    // The record may be copied whole (the options page keeps a copy to undo changes).
    UiSettings(const UiSettings& other);
    UiSettings& operator=(const UiSettings& other);

    // loadUserFlags, then loadMachineOptions (both always run); true when both read everything.
    // A value that cannot be read keeps what the record held.
    bool load();
    bool loadUserFlags();
    bool loadMachineOptions();
    // Writes the two per-user flags as REG_DWORD, creating the key when needed; returns the Win32
    // error of the first failing step, 0 on success.
    os::DWORD saveUserFlags() const;

    // Each flag is 0 or 1. The reader thread reads flags while the user-interface thread loads
    // them, so each is an atomic word.
    std::atomic<std::uint32_t> AutoRemoveMalware;
    std::atomic<std::uint32_t> ShowSaveYourDocuments;
    std::atomic<std::uint32_t> ShowMalwareRemovalInProgress;
    std::atomic<std::uint32_t> ShowMalwareRemoved;
    std::atomic<std::uint32_t> AutoSubmissions;
    std::atomic<std::uint32_t> AutoUpdateInternalConfig;
    std::atomic<std::uint32_t> MinimizeActivityIndicators;
    // Written and read on the user-interface thread only.
    std::wstring LanguageLocale;
};

// The process's record, built with the defaults before the application object starts.
extern UiSettings uiSettings;

}  // namespace vq
