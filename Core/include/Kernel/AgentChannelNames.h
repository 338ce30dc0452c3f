#pragma once
// The names through which the programs reach the agent: its command device and the turn event that
// every sender of the machine shares. Both are named after the product identity's name prefix
// (vq::getNamePrefix, platform/ProductIdentity.h), so that differently named installations keep
// apart.
#include <string>

namespace vq {

// "\\.\" + prefix + "TPN_Ack".
std::wstring commandDevicePath(const std::wstring& namePrefix);
// "Global\" + prefix + "{53036606-6F17-41a9-80DD-AB930D6BA4DD}".
std::wstring turnEventName(const std::wstring& namePrefix);

}  // namespace vq
