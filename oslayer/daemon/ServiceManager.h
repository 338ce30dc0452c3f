#pragma once
// The service control manager of the machine: its services and their states, the handles its
// clients hold, the processes of running services and the controls on their way to them.
//
// Every public operation answers with the Win32 code Windows gives for it (Services.h tells which).
// Handles belong to one client connection (its Handles table): each open one counts on its service,
// and a service marked for deletion goes, with its registry key, once it has stopped and its last
// handle is closed. Own-process services run as processes started by the ServiceLauncher; such a
// process identifies itself by its pid, which the daemon takes from its connection.
//
// One lock guards everything; operations that wait (a start for its process's dispatcher, a
// control for the service's handler, a dispatcher for its next control) release it while they wait.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ServiceConfig.h"
#include "ServiceLauncher.h"
#include "ServiceRegistry.h"
#include "machine-core/MachineConfig.h"
#include "os/PlainMutex.h"
#include "protocol/ServiceRequests.h"

namespace os::daemon {

class Session;

class ServiceManager {
public:
    struct Service;  // a service the manager knows (ServiceManager.cpp)

    // A handle of one connection: of the manager itself (no service) or of a service, with the
    // rights it was opened with.
    struct Handle {
        std::shared_ptr<Service> service;
        DWORD rights = 0;
    };
    using Handles = std::map<std::uint64_t, Handle>;

    // The arguments of CreateServiceW, as the client gave them (empty texts for null pointers).
    using NewService = protocol::NewService;

    // Reads the records from the registry, finishing the deletions a previous run left pending.
    // Services run with the machine named by `machineFolder` (which the daemon has made its
    // OSLAYER_ROOT), in its system folder.
    ServiceManager(const std::string& machineFolder, const detail::MachineConfig& config, RegistryHandler& registry);
    // Ends the services' processes.
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Unless the machine's configuration says no, marks the drivers of boot, system and automatic
    // start running and the services of start type automatic start pending, and starts those on a
    // thread of its own. Call once the daemon listens, before it serves: the services' processes
    // must reach it, and its first client finds the drivers running and the services starting (a
    // start that fails leaves its service stopped with the error as its exit code).
    void startAutomaticServices();
    // Wakes every waiting operation and refuses new waits.
    void daemonEnding();

    DWORD openManager(const Session& session, Handles& handles, DWORD desiredAccess, std::uint64_t& handle);
    DWORD createService(const Session& session, Handles& handles, std::uint64_t manager, const NewService& request,
                        std::uint64_t& handle);
    DWORD openService(const Session& session, Handles& handles, std::uint64_t manager, const std::wstring& name,
                      DWORD desiredAccess, std::uint64_t& handle);
    DWORD closeHandle(Handles& handles, std::uint64_t handle);
    // Closes every handle of a connection that has ended.
    void closeAll(Handles& handles);
    DWORD setDescription(Handles& handles, std::uint64_t service, const std::wstring& description);
    DWORD startService(Handles& handles, std::uint64_t service, const std::vector<std::wstring>& arguments);
    // `status` is the service's latest status whenever the handle names a service.
    DWORD controlService(Handles& handles, std::uint64_t service, DWORD control, SERVICE_STATUS_PROCESS& status);
    DWORD queryStatus(Handles& handles, std::uint64_t service, SERVICE_STATUS_PROCESS& status);
    DWORD deleteService(Handles& handles, std::uint64_t service);

    // Requests of a service's own process, known by its pid. connectDispatcher gives the service's
    // name and start arguments (1063 for a process the manager did not start as a service);
    // nextControl hands over the result of the control delivered before (if any) and waits for the
    // next control, or for the order to return once the service has stopped.
    DWORD connectDispatcher(pid_t process, std::wstring& serviceName, std::vector<std::wstring>& arguments);
    DWORD nextControl(pid_t process, std::optional<DWORD> lastResult, protocol::DispatcherOrder& order,
                      DWORD& control);
    DWORD setStatus(pid_t process, const SERVICE_STATUS_PROCESS& status);

private:
    using Clock = std::chrono::steady_clock;

    std::shared_ptr<Service> find(const std::wstring& name) const REQUIRES(lock_);
    std::shared_ptr<Service> byProcess(pid_t process) const REQUIRES(lock_);
    // The handle's entry when it is of the wanted kind; null otherwise.
    Handle* handleOf(Handles& handles, std::uint64_t handle, bool ofService);
    std::uint64_t addHandle(Handles& handles, std::shared_ptr<Service> service, DWORD rights) REQUIRES(lock_);
    void release(const Handle& handle) REQUIRES(lock_);
    DWORD checkNewService(const NewService& request) const REQUIRES(lock_);
    // Whether `wanted` holds for a service (by upper-case name; null when it does not exist) that
    // `dependencies` lead to, directly or through the services they name.
    bool reaches(const std::vector<std::wstring>& dependencies,
                 const std::function<bool(const std::wstring&, const Service*)>& wanted) const REQUIRES(lock_);
    // Whether starting such a service starts a process, its own or a dependency's.
    bool startsProcess(const ServiceConfig& config) const REQUIRES(lock_);
    bool hasActiveDependents(const Service& service) const REQUIRES(lock_);
    SERVICE_STATUS_PROCESS statusOf(const Service& service) const;

    // Starts `service` after its dependencies (`chain`: the services being started on the way).
    DWORD start(PlainLock& lock, Service& service, const std::vector<std::wstring>& arguments,
                std::vector<const Service*>& chain) REQUIRES(lock_);
    // start()'s work; `awaited`: the service shows start pending for its automatic start.
    DWORD startFrom(PlainLock& lock, Service& service, const std::vector<std::wstring>& arguments,
                    std::vector<const Service*>& chain, bool awaited) REQUIRES(lock_);
    DWORD startDependency(PlainLock& lock, const std::wstring& name, std::vector<const Service*>& chain) REQUIRES(lock_);
    DWORD launch(PlainLock& lock, Service& service, const std::vector<std::wstring>& arguments) REQUIRES(lock_);
    DWORD deliver(PlainLock& lock, Service& service, DWORD control) REQUIRES(lock_);
    void processEnded(pid_t process);
    // Removes a service marked for deletion once it has stopped and has no handle left.
    void removeIfUnused(Service& service) REQUIRES(lock_);
    Clock::time_point pipeDeadline();
    // Starts those of `awaited` still waiting for their automatic start, in turn; with
    // `driversOnly`, only the drivers that need no process.
    void startInTurn(PlainLock& lock, const std::vector<std::shared_ptr<Service>>& awaited, bool driversOnly)
        REQUIRES(lock_);

    ServiceRegistry registry_;
    const detail::MachineConfig& config_;
    std::vector<std::string> environment_;
    std::string workingDirectory_;

    mutable PlainMutex lock_;
    PlainCondition changed_;
    std::map<std::wstring, std::shared_ptr<Service>> services_ GUARDED_BY(lock_);  // by upper-case name
    std::uint64_t nextHandle_ GUARDED_BY(lock_) = 0;
    bool ending_ GUARDED_BY(lock_) = false;
    std::thread automaticStart_;
    ServiceLauncher launcher_;
};

}  // namespace os::daemon
