/*
 * Maps a uid to an account name, a security identifier and administrator status, with uid 0 always
 * the system account. isAdministrator compares each administrator entry of the configuration with
 * both the uid's decimal text and its accountName.
 */
#include "machine-core/MachineAccounts.h"

#include <pwd.h>

#include <vector>

#include "os/Text.h"

namespace os::detail {

namespace {

constexpr const wchar_t* SYSTEM_ACCOUNT_NAME = L"SYSTEM";
constexpr const wchar_t* SYSTEM_ACCOUNT_SID = L"S-1-5-18";
// Users get a SID of the machine's own domain, with the uid as relative identifier.
constexpr const wchar_t* USER_SID_PREFIX = L"S-1-5-21-0-0-0-";
constexpr std::size_t PASSWD_BUFFER_SIZE = 16384;

}  // namespace

std::wstring accountName(uid_t uid) {
    if (uid == SYSTEM_ACCOUNT_UID) return SYSTEM_ACCOUNT_NAME;
    // getpwuid_r stores the entry's strings in this buffer. When the call fails, for instance
    // because the buffer is too small, or the host knows no such uid, the decimal uid becomes the
    // name.
    std::vector<char> buffer(PASSWD_BUFFER_SIZE);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return utf8ToWide(found->pw_name);
    return std::to_wstring(uid);
}

std::wstring accountSid(uid_t uid) {
    if (uid == SYSTEM_ACCOUNT_UID) return SYSTEM_ACCOUNT_SID;
    return USER_SID_PREFIX + std::to_wstring(uid);
}

bool isAdministrator(uid_t uid, const MachineConfig& config) {
    if (uid == SYSTEM_ACCOUNT_UID) return true;
    const std::wstring number = std::to_wstring(uid);
    const std::wstring name = accountName(uid);
    for (const std::wstring& administrator : config.administrators)
        if (administrator == number || equalsNoCase(administrator, name)) return true;
    return false;
}

}  // namespace os::detail
