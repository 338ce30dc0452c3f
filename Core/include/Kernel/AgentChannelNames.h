#pragma once
// The names through which the programs reach the agent: its service, its command device and the
// turn event that every sender of the machine shares. The device and the event are named after the
// product identity's name prefix, so that differently named installations keep apart.
#include <string>

namespace vq {

constexpr const wchar_t* DEFAULT_NAME_PREFIX = L"KWZ";
constexpr const wchar_t* DEFAULT_AGENT_SERVICE_NAME = L"KWZTPNAgent";

// The product identity's name prefix ("KWZ" until the identity is read from the registry).
std::wstring currentNamePrefix();
// The agent service's name, whose Parameters key holds the machine-wide settings shared with it.
std::wstring currentAgentServiceName();

// "\\.\" + prefix + "TPN_Ack".
std::wstring commandDevicePath(const std::wstring& namePrefix);
// "Global\" + prefix + "{53036606-6F17-41a9-80DD-AB930D6BA4DD}".
std::wstring turnEventName(const std::wstring& namePrefix);

}  // namespace vq
