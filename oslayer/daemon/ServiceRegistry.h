#pragma once
// The service records in the registry, where Windows keeps them: one key per service under
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services, with the values Type, Start, ErrorControl,
// ImagePath, DisplayName, DependOnService, ObjectName ("LocalSystem" for a service) and
// Description, and DeleteFlag while the service is marked for deletion. The manager reads them
// when the daemon starts; changes made to them directly count from the next start, as on Windows.
#include <string>
#include <vector>

#include "RegistryHandler.h"
#include "ServiceConfig.h"

namespace os::daemon {

struct StoredService {
    ServiceConfig config;
    bool markedForDelete = false;
};

class ServiceRegistry {
public:
    explicit ServiceRegistry(RegistryHandler& registry) : registry_(registry) {}

    // Every key below Services that holds a service record this manager keeps.
    std::vector<StoredService> load();
    // Writes the record's values (the service's key is made when missing; other values and
    // subkeys, such as its Parameters, stay).
    void write(const ServiceConfig& config);
    void writeDescription(const std::wstring& name, const std::wstring& description);
    void markForDelete(const std::wstring& name);
    // Deletes the service's key with everything below it.
    void remove(const std::wstring& name);
    // How long a service process has to connect its dispatcher and a handler to answer a control:
    // "ServicesPipeTimeout" (milliseconds) under SYSTEM\CurrentControlSet\Control, else 30000.
    DWORD pipeTimeoutMs();

private:
    RegistryHandler& registry_;
};

}  // namespace os::daemon
