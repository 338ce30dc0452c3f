/*
 * Builds, from the agent's name prefix, the device path the command channel opens and the global
 * name of the event that hands out sending turns.
 */
#include "Kernel/AgentChannelNames.h"

namespace vq {

namespace {

constexpr const wchar_t* DEVICE_PATH_PREFIX = L"\\\\.\\";
constexpr const wchar_t* DEVICE_SUFFIX = L"TPN_Ack";
constexpr const wchar_t* GLOBAL_NAMESPACE = L"Global\\";
constexpr const wchar_t* TURN_EVENT_SUFFIX = L"{53036606-6F17-41a9-80DD-AB930D6BA4DD}";

}  // namespace

std::wstring commandDevicePath(const std::wstring& namePrefix) {
    // A prefix "X" gives "\\.\XTPN_Ack"; an empty prefix gives "\\.\TPN_Ack".
    return DEVICE_PATH_PREFIX + namePrefix + DEVICE_SUFFIX;
}

std::wstring turnEventName(const std::wstring& namePrefix) {
    return GLOBAL_NAMESPACE + namePrefix + TURN_EVENT_SUFFIX;
}

}  // namespace vq
