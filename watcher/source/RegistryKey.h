#pragma once
// Owns one open registry key and closes it when it goes.
#include "os/Registry.h"

namespace watcher {

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() {
        if (key_ != nullptr) os::RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    os::HKEY get() const { return key_; }
    os::HKEY* out() { return &key_; }

private:
    os::HKEY key_ = nullptr;
};

}  // namespace watcher
