/*
 * Answers the tray application's questions about itself. It builds the title and version texts
 * from the message library and gets the uptime through the clock helper, which receives the two
 * tick fields. It also fetches the account name, checks it and passes it to both userName and the
 * tray log.
 */
#include "foundation/TrayAppState.h"

#include <vector>

#include "foundation/TrayLog.h"
#include "foundation/TrayMessageIds.h"
#include "foundation/TrayTexts.h"
#include "os/Accounts.h"
#include "os/Errors.h"
#include "platform/ProductVersion.h"
#include "utility/Clock.h"
#include "utility/LogFileNames.h"

namespace tray {

std::wstring buildNumberOf(const std::wstring& productVersion) {
    const std::size_t lastDot = productVersion.rfind(L'.');
    // "1.2.3.4567" gives "4567"; "1.2." and "abc" come back whole.
    const bool hasBuildPart = lastDot != std::wstring::npos && lastDot + 1 < productVersion.size();
    return hasBuildPart ? productVersion.substr(lastDot + 1) : productVersion;
}

std::wstring TrayAppState::GetAppTitle() const { return loadMessageText(MSG_APP_TITLE); }

std::wstring TrayAppState::GetProductVersionText() {
    // Built on the first call and kept in versionText; later calls return the stored text.
    if (versionText.empty()) versionText = formatMessageText(MSG_VERSION_TEXT, {buildNumberOf(vq::getProductVersionText())});
    return versionText;
}

std::uint32_t TrayAppState::GetUptimeSeconds() {
    return static_cast<std::uint32_t>(vq::getUptimeSeconds(lastTick, tickWrapCount));
}

namespace {

// The account's name; false with the system's error.
bool accountName(std::wstring& out) {
    os::DWORD size = 0;
    // The first call has no buffer and only asks for the size, which counts the terminating null.
    // Any failure other than a short buffer ends here.
    os::GetUserNameW(nullptr, &size);
    if (os::GetLastError() != os::ERROR_INSUFFICIENT_BUFFER) return false;
    std::vector<wchar_t> buffer(size);
    if (!os::GetUserNameW(buffer.data(), &size)) return false;
    // size - 1 drops the terminating null.
    out.assign(buffer.data(), size - 1);
    return true;
}

}  // namespace

bool TrayAppState::GetUserName() {
    std::wstring name;
    bool usable = accountName(name);
    // The name becomes part of two file names; one that would leave the log folder is no name.
    if (usable && !vq::isPlainLogName(name)) {
        // Set so that formatErrorText(0) below reports this reason through the thread's last
        // error.
        os::SetLastError(os::ERROR_INVALID_NAME);
        usable = false;
    }
    if (!usable) {
        writeTrayLog(L"Failed to get user name. " + formatErrorText(0), USER_NAME_LOG_LINE);
        return false;
    }
    // userName and the log's user change only after the name has passed both checks.
    userName = name;
    setTrayLogUserName(name);
    return true;
}

}  // namespace tray
