// The wrappers through which the tray sends its commands to the agent. Each refuses while the agent
// has not given the tray a client id; the commands that act on the protection itself also need the
// primary access level. A refusal is a tray-log line and false, never a message to the user.
#include <string>

#include "app/ShutdownDigest.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"

namespace tray {

namespace {

// Commands marked Primary go only when the channel's access level is exactly this value, so every
// other level, 0 included, is refused.
constexpr std::uint16_t PRIMARY_ACCESS = 2;

enum class Access { Any, Primary };

// The tray's trailing 16-bit field of the commands that carry one.
constexpr std::uint16_t TRAILING_VALUE = 0;

// True when the command may go; otherwise the refusal is logged with the command's words.
bool maySend(const vq::ExternCmdChannel& channel, const wchar_t* commandWords, Access access) {
    // The client id is checked first, so an unregistered tray logs the unregistered refusal even
    // for commands that need primary access.
    if (channel.getClientId() == 0) {
        writeTrayLog(std::wstring(L"Attempt to send ") + commandWords + L" command while unregistered - dropped!");
        return false;
    }
    // Only the Primary commands check the access level. These are shutdown, detected node,
    // notification, autoremove, the three update commands and both reboots.
    if (access == Access::Primary && channel.getAccessLevel() != PRIMARY_ACCESS) {
        writeTrayLog(std::wstring(L"Attempt to send ") + commandWords + L" command without primary access - dropped!");
        return false;
    }
    return true;
}

}  // namespace

bool CTrayApp::SendRequestInfoCmd(RequestKind kind) {
    // Because of the short-circuit, nothing reaches the channel after a refusal. Otherwise the
    // result is the channel's own. The kind is narrowed to 8 bits.
    return maySend(commandChannel, L"request information", Access::Any) &&
           commandChannel.sendRequestInfo(static_cast<std::uint8_t>(kind), TRAILING_VALUE);
}

bool CTrayApp::SendShutdownCmd(const std::wstring& password, bool preHashed) {
    return maySend(commandChannel, L"shutdown", Access::Primary) && commandChannel.sendShutdown(password, preHashed);
}

// If the stored digest cannot be read, nothing is sent and no refusal line is written. The digest
// goes out marked as already hashed.
bool CTrayApp::SendAuthorisedShutdownCmd() {
    std::wstring digest;
    return readShutdownDigest(digest) && SendShutdownCmd(digest, true);
}

bool CTrayApp::SendProcessDetectedNodeCmd(std::uint64_t nodeId, std::uint8_t action, std::uint8_t value) {
    return maySend(commandChannel, L"process detected node", Access::Primary) &&
           commandChannel.sendProcessDetectedNode(nodeId, action, value);
}

bool CTrayApp::SendProcessNotificationCmd(const std::wstring& key, std::uint32_t code) {
    return maySend(commandChannel, L"process notification", Access::Primary) &&
           commandChannel.sendProcessNotification(key, code);
}

bool CTrayApp::SendProcessRidCmd(const std::wstring& rid, std::uint8_t action, std::uint8_t value) {
    // Request info, RID, trustee and PID commands need only a client id, whatever the access
    // level.
    return maySend(commandChannel, L"process RID", Access::Any) &&
           commandChannel.sendProcessRid(rid, action, value, TRAILING_VALUE);
}

// The texts and flags are passed to the channel in the order they are received.
bool CTrayApp::SendProcessTrusteeCmd(const std::wstring& text3, const std::wstring& text1, const std::wstring& text2,
                                     std::uint8_t action, std::uint8_t flag1, std::uint8_t flag2, std::uint8_t flag3,
                                     std::uint8_t value3, std::uint8_t value4) {
    return maySend(commandChannel, L"process trustee", Access::Any) &&
           commandChannel.sendProcessTrustee(text3, text1, text2, action, flag1, flag2, flag3, value3, value4,
                                             TRAILING_VALUE);
}

// SetSdkUi uses this command to announce the tray's own process, so a tray without primary access
// can still announce itself.
bool CTrayApp::SendProcessPid(std::uint32_t processId, std::uint64_t nodeId, std::uint8_t action,
                              const std::wstring& path, std::uint8_t value1, std::uint8_t value2) {
    return maySend(commandChannel, L"process PID", Access::Any) &&
           commandChannel.sendProcessProcess(processId, nodeId, action, path, value1, value2, TRAILING_VALUE);
}

bool CTrayApp::SendAutoremoveStatusCmd(std::uint8_t autoRemoveMalware, std::uint8_t autoSubmissions,
                                       std::uint8_t autoUpdateInternalConfig) {
    return maySend(commandChannel, L"autoremove status", Access::Primary) &&
           commandChannel.sendAutoremoveStatus(autoRemoveMalware, autoSubmissions, autoUpdateInternalConfig);
}

bool CTrayApp::SendCheckForUpdateCmd() {
    return maySend(commandChannel, L"check for update", Access::Primary) && commandChannel.sendCheckForUpdate();
}

bool CTrayApp::SendRebootLaterCmd() {
    return maySend(commandChannel, L"reboot later", Access::Primary) && commandChannel.sendRebootLater();
}

bool CTrayApp::SendRebootCmd() {
    return maySend(commandChannel, L"reboot", Access::Primary) && commandChannel.sendReboot();
}

bool CTrayApp::SendSubmitCustomerFolderCmd(const std::wstring& folder, const std::wstring& text2,
                                           const std::wstring& text3) {
    return maySend(commandChannel, L"submit customer folder", Access::Primary) &&
           commandChannel.sendSubmitCustomerFolder(folder, text2, text3);
}

bool CTrayApp::SendDownloadUpdateCmd() {
    return maySend(commandChannel, L"download update", Access::Primary) && commandChannel.sendDownloadUpdate();
}

// CancelUpdate clears its local update counters before calling this, so a refused cancel still
// leaves the tray's update state reset.
bool CTrayApp::SendCancelUpdateCmd() {
    return maySend(commandChannel, L"cancel update", Access::Primary) && commandChannel.sendCancelUpdate();
}

}  // namespace tray
