// The send operations of the command channel: each builds its command, fills it and sends it.
#include <cstdint>

#include "FeatureMap.h"
#include "Kernel/ExternCmdChannel.h"
#include "Kernel/LogFeatureCommand.h"
#include "Kernel/UICommands.h"
#include "os/FileTime.h"
#include "utility/Clock.h"

namespace vq {

namespace {

// Converts the millisecond clock to FILETIME ticks, which count 100-nanosecond units since 1601.
// Example: 1000 ms after 1970 gives FILETIME_TICKS_AT_1970 plus 1000 × 10,000, that is 10,000,000
// ticks more.
std::uint64_t fileTimeNow() {
    return os::FILETIME_TICKS_AT_1970 + currentTimeMillis() * os::FILETIME_TICKS_PER_MILLISECOND;
}

// For commands with no fields beyond the container header: a default-built command is sent, and
// sendMessage still stamps the sender id on it.
template <class Command>
bool sendHeaderOnly(ExternCmdChannel& channel) {
    Command command;
    return channel.sendMessage(command);
}

}  // namespace

bool ExternCmdChannel::sendShutdown(const std::wstring& password, bool alreadyHashed) {
    ShutdownXCmdMsgStruct command;
    // The shutdown stamp is in FILETIME ticks. The password goes through encodePassword: SHA-1 hex
    // unless alreadyHashed, then upper-cased and enciphered as base64.
    command.timeStamp = fileTimeNow();
    command.encodedPassword = encodePassword(password, alreadyHashed);
    return sendMessage(command);
}

bool ExternCmdChannel::sendRequestInfo(std::uint8_t listKind, std::uint16_t value) {
    UIRequestInfoXCmdMsgStruct command;
    command.listKind = listKind;
    command.number1 = value;
    return sendMessage(command);
}

bool ExternCmdChannel::sendProcessTrustee(const std::wstring& text3, const std::wstring& text1,
                                          const std::wstring& text2, std::uint8_t action, std::uint8_t flag1,
                                          std::uint8_t flag2, std::uint8_t flag3, std::uint8_t value3,
                                          std::uint8_t value4, std::uint16_t value) {
    // The parameters do not come in field order, and text3 is the first parameter. What matters is
    // which parameter lands in which field, and `value` goes to number1.
    UIProcessTrusteeXCmdMsgStruct command;
    command.action = action;
    command.flag1 = flag1;
    command.value3 = value3;
    command.value4 = value4;
    command.text1 = text1;
    command.text2 = text2;
    command.flag2 = flag2;
    command.text3 = text3;
    command.flag3 = flag3;
    command.number1 = value;
    return sendMessage(command);
}

bool ExternCmdChannel::sendProcessRid(const std::wstring& rid, std::uint8_t action, std::uint8_t value,
                                      std::uint16_t number) {
    // `number` ends up in number1, the same field that value does in the other process commands.
    UIProcessRidXCmdMsgStruct command;
    command.action = action;
    command.value = value;
    command.rid = rid;
    command.number1 = number;
    return sendMessage(command);
}

bool ExternCmdChannel::sendProcessProcess(std::uint32_t processId, std::uint64_t nodeId, std::uint8_t action,
                                          const std::wstring& path, std::uint8_t value1, std::uint8_t value2,
                                          std::uint16_t number) {
    // `number` goes to number1; processId and nodeId are copied as given.
    UIProcessProcessXCmdMsgStruct command;
    command.action = action;
    command.processId = processId;
    command.nodeId = nodeId;
    command.value1 = value1;
    command.path = path;
    command.value2 = value2;
    command.number1 = number;
    return sendMessage(command);
}

bool ExternCmdChannel::sendProcessDetectedNode(std::uint64_t nodeId, std::uint8_t action, std::uint8_t value) {
    UIProcessDetectedNodeXCmdMsgStruct command;
    command.action = action;
    command.nodeId = nodeId;
    command.value = value;
    return sendMessage(command);
}

bool ExternCmdChannel::sendAutoremoveStatus(std::uint8_t autoRemoveMalware, std::uint8_t autoSubmissions,
                                            std::uint8_t autoUpdateInternalConfig) {
    // The three settings are passed through unchanged as single bytes.
    UIAutoremoveStatusXCmdMsgStruct command;
    command.autoRemoveMalware = autoRemoveMalware;
    command.autoSubmissions = autoSubmissions;
    command.autoUpdateInternalConfig = autoUpdateInternalConfig;
    return sendMessage(command);
}

bool ExternCmdChannel::sendUIStatus(std::uint8_t state, std::uint16_t requestedAccess, const std::wstring& userName,
                                    std::uint32_t processId, const std::wstring& channelName,
                                    const std::wstring& locale) {
    UIStatusXCmdMsgStruct command;
    command.state = state;
    command.requestedAccess = requestedAccess;
    command.userName = userName;
    command.processId = processId;
    command.channelName = channelName;
    command.locale = locale;
    return sendMessage(command);
}

bool ExternCmdChannel::sendProcessNotification(const std::wstring& key, std::uint32_t response) {
    // The key names the notification being answered, and `response` is sent as given.
    UIProcessNotificationXCmdMsgStruct command;
    command.notificationKey = key;
    command.response = response;
    return sendMessage(command);
}

bool ExternCmdChannel::sendSubmitCustomerFolder(const std::wstring& folder, const std::wstring& text2,
                                                const std::wstring& text3) {
    UISubmitCustomerFolderXCmdMsgStruct command;
    command.folder = folder;
    command.text2 = text2;
    command.text3 = text3;
    return sendMessage(command);
}

// Reboot, reboot-later and the three update requests each send a bare header; only the command
// type tells them apart.
bool ExternCmdChannel::sendReboot() { return sendHeaderOnly<UIRebootXCmdMsgStruct>(*this); }

bool ExternCmdChannel::sendRebootLater() { return sendHeaderOnly<UIRebootLaterXCmdMsgStruct>(*this); }

bool ExternCmdChannel::sendCheckForUpdate() { return sendHeaderOnly<UICheckForUpdateXCmdMsgStruct>(*this); }

bool ExternCmdChannel::sendDownloadUpdate() { return sendHeaderOnly<UIDownloadUpdateXCmdMsgStruct>(*this); }

bool ExternCmdChannel::sendCancelUpdate() { return sendHeaderOnly<UICancelUpdateXCmdMsgStruct>(*this); }

bool ExternCmdChannel::sendLogFeatureInfo(const wchar_t* featureName, const wchar_t* password,
                                          const wchar_t* logFileName, bool passwordPreHashed) {
    // Checked here as well as in SendExternCmd, so that on an uninitialized channel no feature
    // look-up or password encoding runs.
    if (!initialized_) return false;
    // A null name is looked up as the empty text. A name that is not found sends nothing and
    // returns false. initialize registers "malware" as feature 1.
    const std::optional<std::uint16_t> feature = findFeature(featureName != nullptr ? featureName : L"");
    if (!feature) return false;
    LogFeatureInfoXCmdMsgStruct command;
    // A null password is encoded as the empty text, hashed unless passwordPreHashed.
    command.password = encodePassword(password != nullptr ? password : L"", passwordPreHashed);
    // Whole seconds since 1970, unlike the shutdown command's FILETIME stamp.
    command.time = currentTimeMillis() / 1000;
    command.featureId = *feature;
    // A null file name is sent as the empty text.
    command.fileName = logFileName != nullptr ? logFileName : L"";
    return sendMessage(command);
}

}  // namespace vq
