/*
 * Holds the user-interface settings in one process-wide object that starts from defaults and is
 * overwritten from the registry. load reads two keys at the same product subpath: the current
 * user's key supplies the two display flags, and the local machine's key supplies the other flags
 * and the language code. saveUserFlags writes back only the user's two flags. Each value is read
 * on its own, so a missing or malformed value keeps its previous content while the others still
 * load, and the result only tells whether every value was read.
 */
#include "UI/UiSettings.h"

#include <optional>

#include "RegistryText.h"
#include "os/Registry.h"
#include "platform/ProductIdentity.h"
#include "platform/RegistryAccess.h"

namespace vq {

namespace {

// These stay in force for any value the registry lacks or holds in a form readFlag or readLocale
// rejects.
constexpr std::uint32_t DEFAULT_AUTO_REMOVE_MALWARE = 0;
constexpr std::uint32_t DEFAULT_SHOW_SAVE_YOUR_DOCUMENTS = 0;
constexpr std::uint32_t DEFAULT_SHOW_MALWARE_REMOVAL_IN_PROGRESS = 1;
constexpr std::uint32_t DEFAULT_SHOW_MALWARE_REMOVED = 1;
constexpr std::uint32_t DEFAULT_AUTO_SUBMISSIONS = 1;
constexpr std::uint32_t DEFAULT_AUTO_UPDATE_INTERNAL_CONFIG = 1;
constexpr std::uint32_t DEFAULT_MINIMIZE_ACTIVITY_INDICATORS = 0;
constexpr const wchar_t* DEFAULT_LANGUAGE_LOCALE = L"EN_US";

// Room for a five-letter code and its terminator; a longer value is read again at its size.
constexpr os::DWORD LOCALE_FIRST_READ_CHARACTERS = 6;
// A code is accepted when it has more characters than this, terminator included.
constexpr std::size_t LOCALE_MIN_CHARACTERS = 4;

// The same subpath is opened under both hives; the product path and SUBKEY are joined as they are,
// with nothing put between them.
std::wstring settingsKeyPath() { return getProductRegistryPath() + std::wstring(UiSettings::SUBKEY); }

// One flag: a REG_DWORD of 0 or 1. Anything else leaves the field as it was.
bool readFlag(os::HKEY key, const wchar_t* name, std::atomic<std::uint32_t>& field) {
    // size goes in as the room given and comes back as the bytes stored, so a value of another
    // length fails the size check. A stored 2 or 7 fails value > 1 and leaves the default in
    // place.
    std::uint32_t value = 0;
    os::DWORD type = 0;
    os::DWORD size = sizeof(value);
    if (os::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<os::BYTE*>(&value), &size) != 0 ||
        type != os::REG_DWORD || size != sizeof(value) || value > 1)
        return false;
    field = value;
    return true;
}

// The language code: a string value. The watcher stores the code the tray sends as its characters
// alone, so the terminator that the value may lack is made up by the read.
bool readLocale(os::HKEY key, const wchar_t* name, std::wstring& field) {
    const std::optional<std::wstring> text =
        readTerminatedText(key, name, LOCALE_FIRST_READ_CHARACTERS, queryRegistryValue);
    // Accepts four characters or more: "EN_US" has 5, and 5 + 1 = 6 passes; "ENU" has 3, and 3 + 1
    // = 4 is rejected.
    if (!text || text->size() + 1 <= LOCALE_MIN_CHARACTERS) return false;
    field = *text;
    return true;
}

// Writes the four bytes of value as a REG_DWORD; the registry status is returned as it is, 0 on
// success.
os::LONG writeFlag(os::HKEY key, const wchar_t* name, std::uint32_t value) {
    return os::RegSetValueExW(key, name, 0, os::REG_DWORD, reinterpret_cast<const os::BYTE*>(&value), sizeof(value));
}

}  // namespace

// The single object the rest of the program reads; it holds the defaults until load runs.
UiSettings uiSettings;

UiSettings::UiSettings()
    : AutoRemoveMalware(DEFAULT_AUTO_REMOVE_MALWARE),
      ShowSaveYourDocuments(DEFAULT_SHOW_SAVE_YOUR_DOCUMENTS),
      ShowMalwareRemovalInProgress(DEFAULT_SHOW_MALWARE_REMOVAL_IN_PROGRESS),
      ShowMalwareRemoved(DEFAULT_SHOW_MALWARE_REMOVED),
      AutoSubmissions(DEFAULT_AUTO_SUBMISSIONS),
      AutoUpdateInternalConfig(DEFAULT_AUTO_UPDATE_INTERNAL_CONFIG),
      MinimizeActivityIndicators(DEFAULT_MINIMIZE_ACTIVITY_INDICATORS),
      LanguageLocale(DEFAULT_LANGUAGE_LOCALE) {}

// The atomics cannot be copy-constructed, so every member is first built with its default and then
// overwritten by the assignment.
UiSettings::UiSettings(const UiSettings& other) : UiSettings() { *this = other; }

// Each atomic is loaded and stored on its own, so the copy is taken field by field and not as one
// snapshot.
UiSettings& UiSettings::operator=(const UiSettings& other) {
    AutoRemoveMalware = other.AutoRemoveMalware.load();
    ShowSaveYourDocuments = other.ShowSaveYourDocuments.load();
    ShowMalwareRemovalInProgress = other.ShowMalwareRemovalInProgress.load();
    ShowMalwareRemoved = other.ShowMalwareRemoved.load();
    AutoSubmissions = other.AutoSubmissions.load();
    AutoUpdateInternalConfig = other.AutoUpdateInternalConfig.load();
    MinimizeActivityIndicators = other.MinimizeActivityIndicators.load();
    LanguageLocale = other.LanguageLocale;
    return *this;
}

bool UiSettings::load() {
    // Both loads run before their results are combined, so the machine options are still read when
    // the user key is missing.
    bool userFlags = loadUserFlags();
    bool machineOptions = loadMachineOptions();
    return userFlags && machineOptions;
}

bool UiSettings::loadUserFlags() {
    os::UniqueRegistryKey key;
    if (os::RegOpenKeyExW(os::HKEY_CURRENT_USER, settingsKeyPath().c_str(), 0, os::KEY_READ, key.out()) != 0)
        return false;
    // Each readFlag is called before && complete, so every value is tried even after an earlier
    // one has failed.
    bool complete = readFlag(key.get(), SHOW_MALWARE_REMOVAL_IN_PROGRESS, ShowMalwareRemovalInProgress);
    complete = readFlag(key.get(), SHOW_MALWARE_REMOVED, ShowMalwareRemoved) && complete;
    return complete;
}

bool UiSettings::loadMachineOptions() {
    os::UniqueRegistryKey key;
    if (os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, settingsKeyPath().c_str(), 0, os::KEY_READ, key.out()) != 0)
        return false;
    bool complete = readFlag(key.get(), AUTO_REMOVE_MALWARE, AutoRemoveMalware);
    complete = readFlag(key.get(), SHOW_SAVE_YOUR_DOCUMENTS, ShowSaveYourDocuments) && complete;
    complete = readFlag(key.get(), AUTO_SUBMISSIONS, AutoSubmissions) && complete;
    complete = readFlag(key.get(), AUTO_UPDATE_INTERNAL_CONFIG, AutoUpdateInternalConfig) && complete;
    complete = readFlag(key.get(), MINIMIZE_ACTIVITY_INDICATORS, MinimizeActivityIndicators) && complete;
    complete = readLocale(key.get(), LANGUAGE_LOCALE, LanguageLocale) && complete;
    return complete;
}

// RegCreateKeyExW creates the key when it is absent. The first call that fails stops the rest, and
// its status is returned; 0 means both flags were written.
os::DWORD UiSettings::saveUserFlags() const {
    os::UniqueRegistryKey key;
    os::LONG result = os::RegCreateKeyExW(os::HKEY_CURRENT_USER, settingsKeyPath().c_str(), 0, nullptr,
                                          os::REG_OPTION_NON_VOLATILE, os::KEY_READ | os::KEY_WRITE, nullptr, key.out(),
                                          nullptr);
    if (result == 0) result = writeFlag(key.get(), SHOW_MALWARE_REMOVAL_IN_PROGRESS, ShowMalwareRemovalInProgress);
    if (result == 0) result = writeFlag(key.get(), SHOW_MALWARE_REMOVED, ShowMalwareRemoved);
    return static_cast<os::DWORD>(result);
}

}  // namespace vq
