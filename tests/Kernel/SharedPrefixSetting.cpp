// Kept apart from the device code: the registry's and the files' headers of the layer each name
// the generic access rights.
#include <gtest/gtest.h>

#include "ChannelTestSupport.h"
#include "Kernel/SharedSecret.h"
#include "os/Registry.h"
#include "os/Text.h"
#include "platform/ProductIdentity.h"

namespace kerneltest {

void setSharedPrefix(const std::wstring& prefix) {
    const std::wstring path =
        L"SYSTEM\\CurrentControlSet\\Services\\" + vq::getAgentServiceName() + L"\\Parameters";
    os::HKEY key = nullptr;
    ASSERT_EQ(os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                                  os::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const std::string data = os::toUtf16le(prefix + L'\0');
    EXPECT_EQ(os::RegSetValueExW(key, vq::SHARED_PREFIX_VALUE_NAME, 0, os::REG_SZ,
                                 reinterpret_cast<const os::BYTE*>(data.data()), static_cast<os::DWORD>(data.size())),
              0);
    os::RegCloseKey(key);
}

}  // namespace kerneltest
