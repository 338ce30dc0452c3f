/*
 * Keeps the daemon's table of services, loaded from and written back through the registry handler,
 * and answers the service control calls of client sessions against it: handles, creation, opening,
 * deletion, status, start and controls. Starting walks dependencies depth first under the one lock
 * `lock_`, launches own-process services through `ServiceLauncher`, and waits on `changed_` until
 * the new process connects its dispatcher. The running process talks back, keyed by its pid,
 * through `connectDispatcher`, `nextControl` and `setStatus`. A control reaches it through one
 * `Delivery` slot per service, which `deliver` fills and `nextControl` hands out. Each change a
 * waiter may need is followed by `changed_.notifyAll`, and a service marked for deletion leaves
 * the table once it is stopped and has no handle.
 */
#include "ServiceManager.h"

#include <algorithm>
#include <random>
#include <utility>

#include "DaemonLog.h"
#include "ServiceAccess.h"
#include "Session.h"
#include "base/Machine.h"
#include "base/ObjectNamespace.h"
#include "machine-core/ImagePath.h"
#include "machine-core/MachineFolders.h"
#include "os/Errors.h"
#include "os/Text.h"
#include "os/Threads.h"

// The daemon's own environment, copied by serviceEnvironment into every service it starts.
extern char** environ;

namespace os::daemon {

// One service's configuration and live state, held by shared_ptr from the table, from open handles
// and from the automatic start list, so holders keep it after it leaves the table.
struct ServiceManager::Service {
    // A control on its way to the service's handler: posted by ControlService, taken by the
    // service's dispatcher, answered with the handler's result.
    struct Delivery {
        DWORD control = 0;
        // Set when nextControl hands the control to the dispatcher; a result is recorded only for
        // a taken delivery.
        bool taken = false;
        // Filled from the dispatcher's next call to nextControl, which ends deliver's wait.
        std::optional<DWORD> result;
    };

    ServiceConfig config;
    // Set by deleteService; the removal itself waits for removeIfUnused.
    bool markedForDelete = false;
    // Set once the service has left the table and the registry, so holders of a stale pointer skip
    // it.
    bool removed = false;
    // Open handles that name this service, counted by addHandle and release; removal waits until
    // it is 0.
    unsigned handles = 0;
    SERVICE_STATUS_PROCESS status{};  // the process id is filled in when asked for
    // 0 while no process runs; byProcess matches dispatcher and launcher calls on it.
    pid_t process = 0;                // the running process of an own-process service
    // Set by connectDispatcher; launch waits for it, and setStatus and nextControl refuse a
    // process without it.
    bool dispatcherConnected = false;
    // Shown start pending since the daemon began, its automatic start still to come.
    bool awaitingAutomaticStart = false;
    // Handed to the dispatcher on connect; the service's own name alone when the start gave none.
    std::vector<std::wstring> startArguments;
    // At most one control is in flight per service; empty when none is.
    std::optional<Delivery> delivery;
};

namespace {

// Longest service name or display name accepted, in characters.
constexpr std::size_t MAX_SERVICE_NAME_LENGTH = 256;
// The other spelling of the system account that checkNewService accepts beside LOCAL_SYSTEM.
const std::wstring LOCAL_SYSTEM_OF_THIS_MACHINE = L".\\LocalSystem";
// Services run in session 0, apart from every user's session.
constexpr const char* SERVICE_SESSION = "0";

// For example "Spooler" passes, while "" and "a\b" or "a/b" fail; the same test is used for
// dependency names.
bool validServiceName(const std::wstring& name) {
    return !name.empty() && name.size() <= MAX_SERVICE_NAME_LENGTH && name.find_first_of(L"\\/") == std::wstring::npos;
}

// controlService refuses every control while a service is in one of these four states.
bool isPending(DWORD state) {
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_CONTINUE_PENDING ||
           state == SERVICE_PAUSE_PENDING;
}

// Inclusive bounds, so both ends of the range count as the service's own controls.
bool isUserDefined(DWORD control) {
    return control >= SERVICE_USER_DEFINED_CONTROL_FIRST && control <= SERVICE_USER_DEFINED_CONTROL_LAST;
}

// The right a control needs; 0 for a control ControlService cannot send.
DWORD rightForControl(DWORD control) {
    // For example SERVICE_CONTROL_NETBINDADD needs SERVICE_PAUSE_CONTINUE, the same right as
    // pause; an unknown control gives 0 and controlService answers ERROR_INVALID_PARAMETER.
    switch (control) {
        case SERVICE_CONTROL_STOP:
            return SERVICE_STOP;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
        case SERVICE_CONTROL_PARAMCHANGE:
        case SERVICE_CONTROL_NETBINDADD:
        case SERVICE_CONTROL_NETBINDREMOVE:
        case SERVICE_CONTROL_NETBINDENABLE:
        case SERVICE_CONTROL_NETBINDDISABLE:
            return SERVICE_PAUSE_CONTINUE;
        case SERVICE_CONTROL_INTERROGATE:
            return SERVICE_INTERROGATE;
        default:
            return isUserDefined(control) ? SERVICE_USER_DEFINED_CONTROL : 0;
    }
}

// Tests the control against the mask the service last reported; a nonzero bit of the mask counts
// as true.
bool accepts(DWORD controlsAccepted, DWORD control) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            return controlsAccepted & SERVICE_ACCEPT_STOP;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
            return controlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE;
        case SERVICE_CONTROL_PARAMCHANGE:
            return controlsAccepted & SERVICE_ACCEPT_PARAMCHANGE;
        case SERVICE_CONTROL_NETBINDADD:
        case SERVICE_CONTROL_NETBINDREMOVE:
        case SERVICE_CONTROL_NETBINDENABLE:
        case SERVICE_CONTROL_NETBINDDISABLE:
            return controlsAccepted & SERVICE_ACCEPT_NETBINDCHANGE;
        default:
            return true;  // interrogation and the service's own controls
    }
}

SERVICE_STATUS_PROCESS stoppedStatus(DWORD type, DWORD exitCode) {
    // All other fields stay zero, so a stopped status accepts no control and has no checkpoint or
    // wait hint.
    SERVICE_STATUS_PROCESS status{};
    status.dwServiceType = type;
    status.dwCurrentState = SERVICE_STOPPED;
    status.dwWin32ExitCode = exitCode;
    return status;
}

SERVICE_STATUS_PROCESS startPendingStatus(DWORD type) {
    SERVICE_STATUS_PROCESS status = stoppedStatus(type, ERROR_SUCCESS);
    status.dwCurrentState = SERVICE_START_PENDING;
    return status;
}

// The daemon's environment for a service, with the machine and session set.
std::vector<std::string> serviceEnvironment(const std::string& machineFolder) {
    std::vector<std::string> environment;
    // Both prefixes end in "=", so a variable whose name only begins with one of these names is
    // kept.
    const std::string rootPrefix = std::string(detail::MACHINE_ROOT_VARIABLE) + "=";
    const std::string sessionPrefix = std::string(detail::SESSION_VARIABLE) + "=";
    // The null test covers a process started with no environment at all.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string variable(*entry);
        // rfind at position 0 is a starts-with test; the daemon's own values are dropped so each
        // variable appears once, set below for the machine and session 0.
        if (variable.rfind(rootPrefix, 0) == 0 || variable.rfind(sessionPrefix, 0) == 0) continue;
        environment.push_back(variable);
    }
    environment.push_back(rootPrefix + machineFolder);
    environment.push_back(sessionPrefix + SERVICE_SESSION);
    return environment;
}

// Table keys are the upper-cased names, so lookups ignore case.
std::wstring upper(const std::wstring& name) { return toUpperUnicode(name); }

}  // namespace

// The launcher's end handler runs processEnded on the launcher's watching thread, which takes
// lock_ itself.
ServiceManager::ServiceManager(const std::string& machineFolder, const detail::MachineConfig& config,
                               RegistryHandler& registry)
    : registry_(registry),
      config_(config),
      environment_(serviceEnvironment(machineFolder)),
      workingDirectory_(detail::hostPathFromWindows(detail::machineFolders(config).system)),
      launcher_([this](pid_t process) { processEnded(process); }) {
    // Handle numbers start at random, so a handle kept from a daemon that has gone names nothing
    // in its successor.
    std::random_device random;
    // Two 32-bit draws form the 64-bit start; the set low bit makes the first number nonzero, and
    // later ones count up from it.
    nextHandle_ = (static_cast<std::uint64_t>(random()) << 32) | random() | 1;
    for (StoredService& stored : registry_.load()) {
        // Entries left marked for deletion are removed from the registry at load and never enter
        // the table.
        if (stored.markedForDelete) {
            registry_.remove(stored.config.name);
            continue;
        }
        auto service = std::make_shared<Service>();
        service->config = std::move(stored.config);
        // Every loaded service begins stopped with ERROR_SERVICE_NEVER_STARTED as its exit code.
        service->status = stoppedStatus(service->config.type, ERROR_SERVICE_NEVER_STARTED);
        services_[upper(service->config.name)] = service;
    }
}

ServiceManager::~ServiceManager() {
    // Ending first makes every wait in a start return, so the automatic start thread can finish
    // and be joined; only then are the remaining processes killed, while lock_ is free for their
    // processEnded calls.
    daemonEnding();
    if (automaticStart_.joinable()) automaticStart_.join();
    launcher_.endAll();
}

void ServiceManager::daemonEnding() {
    PlainLock guard(lock_);
    // Every wait's predicate tests ending_, so waiting callers return, most of them with
    // ERROR_SHUTDOWN_IN_PROGRESS.
    ending_ = true;
    changed_.notifyAll();
}

void ServiceManager::startAutomaticServices() {
    // With automatic start off, every service stays stopped as loaded.
    if (!config_.autoStartServices) return;
    std::vector<std::shared_ptr<Service>> awaited;
    {
        PlainLock lock(lock_);
        // As Windows shows them from its start, no client sees one stopped while its start is
        // coming.
        for (const auto& entry : services_) {
            Service& service = *entry.second;
            // Start types above SERVICE_AUTO_START, that is demand and disabled, are skipped;
            // boot, system and automatic ones are awaited.
            if (service.config.startType > SERVICE_AUTO_START) continue;
            service.status = startPendingStatus(service.config.type);
            service.awaitingAutomaticStart = true;
            awaited.push_back(entry.second);
        }
        // Drivers hold a state only: they run before the first client is served, as after a boot.
        startInTurn(lock, awaited, true);
    }
    // The other services start on their own thread, so the caller can go on serving, which a
    // process needs in order to connect; the lambda holds its own copy of `awaited`.
    automaticStart_ = startThread("auto-start", [this, awaited] {
        // An exception ends the remaining automatic starts and is logged, not let out of the
        // thread.
        try {
            PlainLock lock(lock_);
            startInTurn(lock, awaited, false);
        } catch (const std::exception& error) {
            logLine(std::string("automatic start of services stopped: ") + error.what());
        }
    });
}

void ServiceManager::startInTurn(PlainLock& lock, const std::vector<std::shared_ptr<Service>>& awaited,
                                 bool driversOnly) {
    for (const std::shared_ptr<Service>& service : awaited) {
        // Those started on the way, as another's dependency, have had their start. Before the
        // daemon serves no process could connect, so drivers that need one start with the services.
        if (service->removed || !service->awaitingAutomaticStart) continue;
        // In the first pass only drivers that start no process are taken; a driver whose
        // dependencies lead to an own-process service waits for the second pass.
        if (driversOnly && (!service->config.isDriver() || startsProcess(service->config))) continue;
        // Each top-level start begins with an empty chain, the services being started along the
        // current path.
        std::vector<const Service*> chain;
        const DWORD result = start(lock, *service, {}, chain);
        if (result != ERROR_SUCCESS)
            logLine("automatic start of " + wideToUtf8(service->config.name) + " failed: error " +
                    std::to_string(result));
    }
}

// Depth-first walk over dependency names, upper-cased, each visited once; `wanted` is asked about
// each name with its service, or null for an unknown name, which is not walked further. Example:
// with B depending on A, reaches({"b"}, is "A") takes B, then pushes and takes A, and returns
// true.
bool ServiceManager::reaches(const std::vector<std::wstring>& dependencies,
                             const std::function<bool(const std::wstring&, const Service*)>& wanted) const {
    std::vector<std::wstring> pending = dependencies;
    std::vector<std::wstring> seen;
    while (!pending.empty()) {
        std::wstring next = upper(pending.back());
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), next) != seen.end()) continue;
        seen.push_back(next);
        std::shared_ptr<Service> service = find(next);
        if (wanted(next, service.get())) return true;
        if (service)
            pending.insert(pending.end(), service->config.dependencies.begin(), service->config.dependencies.end());
    }
    return false;
}

bool ServiceManager::startsProcess(const ServiceConfig& config) const {
    // A driver starts a process only when some service it depends on, directly or further down, is
    // not a driver.
    return !config.isDriver() || reaches(config.dependencies, [](const std::wstring&, const Service* service) {
               return service != nullptr && !service->config.isDriver();
           });
}

std::shared_ptr<ServiceManager::Service> ServiceManager::find(const std::wstring& name) const {
    auto found = services_.find(upper(name));
    return found == services_.end() ? nullptr : found->second;
}

// Linear scan of the table; a pid no service holds gives null.
std::shared_ptr<ServiceManager::Service> ServiceManager::byProcess(pid_t process) const {
    for (const auto& entry : services_)
        if (entry.second->process == process) return entry.second;
    return nullptr;
}

ServiceManager::Handle* ServiceManager::handleOf(Handles& handles, std::uint64_t handle, bool ofService) {
    auto found = handles.find(handle);
    // A manager handle holds no service, so asking for the other kind of handle counts as invalid.
    if (found == handles.end() || (found->second.service != nullptr) != ofService) return nullptr;
    return &found->second;
}

std::uint64_t ServiceManager::addHandle(Handles& handles, std::shared_ptr<Service> service, DWORD rights) {
    if (service) ++service->handles;
    // Numbers are handed out in turn from the random start and never reused while the daemon runs.
    std::uint64_t handle = nextHandle_++;
    handles[handle] = Handle{std::move(service), rights};
    return handle;
}

void ServiceManager::release(const Handle& handle) {
    // Manager handles hold no service and count nothing.
    if (!handle.service) return;
    --handle.service->handles;
    removeIfUnused(*handle.service);
}

void ServiceManager::removeIfUnused(Service& service) {
    // Removal needs all four: marked for deletion, not yet removed, no open handle, and stopped.
    if (!service.markedForDelete || service.removed || service.handles > 0 ||
        service.status.dwCurrentState != SERVICE_STOPPED)
        return;
    registry_.remove(service.config.name);
    service.removed = true;
    // Erasing drops only the table's pointer; callers holding a shared_ptr keep a valid Service
    // with `removed` set.
    services_.erase(upper(service.config.name));
}

SERVICE_STATUS_PROCESS ServiceManager::statusOf(const Service& service) const {
    SERVICE_STATUS_PROCESS status = service.status;
    // The type comes from the configuration and the pid only while the service is not stopped,
    // whatever the stored status holds.
    status.dwServiceType = service.config.type;
    status.dwProcessId =
        status.dwCurrentState != SERVICE_STOPPED ? static_cast<DWORD>(service.process) : 0;
    return status;
}

ServiceManager::Clock::time_point ServiceManager::pipeDeadline() {
    // The timeout is read from the registry handler on each call, so one deadline is taken per
    // wait or per delivery.
    return Clock::now() + std::chrono::milliseconds(registry_.pipeTimeoutMs());
}

DWORD ServiceManager::openManager(const Session& session, Handles& handles, DWORD desiredAccess,
                                  std::uint64_t& handle) {
    DWORD rights = 0;
    // Rights are granted before lock_ is taken; SC_MANAGER_CONNECT is added to every manager
    // handle.
    DWORD status = grantServiceRights(session, ServiceObject::Manager, desiredAccess, rights);
    if (status != ERROR_SUCCESS) return status;
    PlainLock guard(lock_);
    handle = addHandle(handles, nullptr, rights | SC_MANAGER_CONNECT);
    return ERROR_SUCCESS;
}

DWORD ServiceManager::checkNewService(const NewService& request) const {
    if (!validServiceName(request.name) || request.displayName.size() > MAX_SERVICE_NAME_LENGTH)
        return ERROR_INVALID_NAME;
    if (!isKeptType(request.type)) return ERROR_INVALID_PARAMETER;
    const bool driver = isDriverType(request.type);
    // Drivers may use boot or system start, which lie below SERVICE_AUTO_START; other services
    // only automatic, demand or disabled.
    if (request.startType > SERVICE_DISABLED || (!driver && request.startType < SERVICE_AUTO_START))
        return ERROR_INVALID_PARAMETER;
    if (request.errorControl > SERVICE_ERROR_CRITICAL || request.imagePath.empty() || request.tagWanted)
        return ERROR_INVALID_PARAMETER;
    if (!request.loadOrderGroup.empty()) return ERROR_NOT_SUPPORTED;
    for (const std::wstring& dependency : request.dependencies) {
        // A dependency starting with the group marker names a load order group, which is refused;
        // an empty name falls to validServiceName and gives ERROR_INVALID_NAME.
        if (!dependency.empty() && dependency.front() == SC_GROUP_IDENTIFIERW) return ERROR_NOT_SUPPORTED;
        if (!validServiceName(dependency)) return ERROR_INVALID_NAME;
    }
    // Services run in the system account; a driver's account would be its driver object.
    if (!request.account.empty()) {
        if (driver) return ERROR_INVALID_PARAMETER;
        if (!equalsNoCase(request.account, LOCAL_SYSTEM) && !equalsNoCase(request.account, LOCAL_SYSTEM_OF_THIS_MACHINE))
            return ERROR_INVALID_SERVICE_ACCOUNT;
    }
    return ERROR_SUCCESS;
}

DWORD ServiceManager::createService(const Session& session, Handles& handles, std::uint64_t manager,
                                    const NewService& request, std::uint64_t& handle) {
    PlainLock guard(lock_);
    // Checks run in order: handle, create right, request, granted rights, existing name, display
    // name clash, cycle; the first failure is returned.
    Handle* managerHandle = handleOf(handles, manager, false);
    if (managerHandle == nullptr) return ERROR_INVALID_HANDLE;
    if ((managerHandle->rights & SC_MANAGER_CREATE_SERVICE) == 0) return ERROR_ACCESS_DENIED;
    DWORD status = checkNewService(request);
    if (status != ERROR_SUCCESS) return status;
    DWORD rights = 0;
    status = grantServiceRights(session, ServiceObject::Service, request.desiredAccess, rights);
    if (status != ERROR_SUCCESS) return status;
    if (std::shared_ptr<Service> existing = find(request.name))
        return existing->markedForDelete ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS;
    // An empty display name is replaced by the service name before the clash test below.
    const std::wstring displayName = request.displayName.empty() ? request.name : request.displayName;
    // No clash in either direction, ignoring case: a new service "Foo" shown as "Bar" fails
    // against an existing service named "bar" or one shown as "FOO".
    for (const auto& entry : services_) {
        const ServiceConfig& other = entry.second->config;
        if (equalsNoCase(other.name, displayName) || equalsNoCase(other.displayName, displayName) ||
            equalsNoCase(other.displayName, request.name))
            return ERROR_DUPLICATE_SERVICE_NAME;
    }
    const std::wstring newName = upper(request.name);
    // The new service is not in the table yet, so only a dependency path through existing services
    // back to its name, or the name itself listed as a dependency, is a cycle.
    if (reaches(request.dependencies, [&](const std::wstring& name, const Service*) { return name == newName; }))
        return ERROR_CIRCULAR_DEPENDENCY;

    auto service = std::make_shared<Service>();
    service->config.name = request.name;
    service->config.displayName = displayName;
    service->config.type = request.type;
    service->config.startType = request.startType;
    service->config.errorControl = request.errorControl;
    service->config.imagePath = request.imagePath;
    service->config.dependencies = request.dependencies;
    service->status = stoppedStatus(request.type, ERROR_SERVICE_NEVER_STARTED);
    // The registry is written before the table, so a write that throws leaves the table without
    // the service.
    registry_.write(service->config);
    services_[upper(request.name)] = service;
    handle = addHandle(handles, service, rights);
    return ERROR_SUCCESS;
}

DWORD ServiceManager::openService(const Session& session, Handles& handles, std::uint64_t manager,
                                  const std::wstring& name, DWORD desiredAccess, std::uint64_t& handle) {
    PlainLock guard(lock_);
    // The manager handle is checked before the name, so a bad handle wins over a bad name.
    if (handleOf(handles, manager, false) == nullptr) return ERROR_INVALID_HANDLE;
    if (!validServiceName(name)) return ERROR_INVALID_NAME;
    std::shared_ptr<Service> service = find(name);
    if (!service) return ERROR_SERVICE_DOES_NOT_EXIST;
    DWORD rights = 0;
    DWORD status = grantServiceRights(session, ServiceObject::Service, desiredAccess, rights);
    if (status != ERROR_SUCCESS) return status;
    handle = addHandle(handles, service, rights);
    return ERROR_SUCCESS;
}

DWORD ServiceManager::closeHandle(Handles& handles, std::uint64_t handle) {
    PlainLock guard(lock_);
    auto found = handles.find(handle);
    if (found == handles.end()) return ERROR_INVALID_HANDLE;
    // The entry is moved out and erased before release, which may remove the service.
    Handle closed = std::move(found->second);
    handles.erase(found);
    release(closed);
    return ERROR_SUCCESS;
}

void ServiceManager::closeAll(Handles& handles) {
    PlainLock guard(lock_);
    Handles closed;
    // The caller's map is emptied first, then each handle taken from it is released.
    closed.swap(handles);
    for (const auto& entry : closed) release(entry.second);
}

DWORD ServiceManager::setDescription(Handles& handles, std::uint64_t service, const std::wstring& description) {
    PlainLock guard(lock_);
    Handle* handle = handleOf(handles, service, true);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    if ((handle->rights & SERVICE_CHANGE_CONFIG) == 0) return ERROR_ACCESS_DENIED;
    Service& target = *handle->service;
    if (target.markedForDelete) return ERROR_SERVICE_MARKED_FOR_DELETE;
    // The registry is written first, so a throw leaves the kept description unchanged.
    registry_.writeDescription(target.config.name, description);
    target.config.description = description;
    return ERROR_SUCCESS;
}

DWORD ServiceManager::queryStatus(Handles& handles, std::uint64_t service, SERVICE_STATUS_PROCESS& status) {
    PlainLock guard(lock_);
    Handle* handle = handleOf(handles, service, true);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    if ((handle->rights & SERVICE_QUERY_STATUS) == 0) return ERROR_ACCESS_DENIED;
    status = statusOf(*handle->service);
    return ERROR_SUCCESS;
}

DWORD ServiceManager::deleteService(Handles& handles, std::uint64_t service) {
    PlainLock guard(lock_);
    Handle* handle = handleOf(handles, service, true);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    if ((handle->rights & DELETE) == 0) return ERROR_ACCESS_DENIED;
    Service& target = *handle->service;
    if (target.markedForDelete) return ERROR_SERVICE_MARKED_FOR_DELETE;
    // Only marked: the caller's own handle is still open, so removal comes with the last close or
    // a later stop.
    registry_.markForDelete(target.config.name);
    target.markedForDelete = true;
    return ERROR_SUCCESS;
}

DWORD ServiceManager::startService(Handles& handles, std::uint64_t service,
                                   const std::vector<std::wstring>& arguments) {
    PlainLock lock(lock_);
    Handle* handle = handleOf(handles, service, true);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    if ((handle->rights & SERVICE_START) == 0) return ERROR_ACCESS_DENIED;
    std::shared_ptr<Service> target = handle->service;
    // Its state says start pending, and Windows answers so for a service starting.
    if (target->awaitingAutomaticStart) return ERROR_SERVICE_ALREADY_RUNNING;
    std::vector<const Service*> chain;
    return start(lock, *target, arguments, chain);
}

DWORD ServiceManager::start(PlainLock& lock, Service& service, const std::vector<std::wstring>& arguments,
                            std::vector<const Service*>& chain) {
    // A service awaiting its automatic start is started by the first start that needs it: its
    // automatic one or a dependent's. One that fails before its process runs shows stopped with
    // the failure as its exit code, not start pending for ever.
    const bool awaited = std::exchange(service.awaitingAutomaticStart, false);
    const DWORD result = startFrom(lock, service, arguments, chain, awaited);
    // Still start pending with no process means the start failed before launching; for example a
    // disabled awaited service shows stopped with ERROR_SERVICE_DISABLED as its exit code.
    if (awaited && service.process == 0 && service.status.dwCurrentState == SERVICE_START_PENDING) {
        service.status = stoppedStatus(service.config.type, result);
        changed_.notifyAll();
        removeIfUnused(service);
    }
    return result;
}

DWORD ServiceManager::startFrom(PlainLock& lock, Service& service, const std::vector<std::wstring>& arguments,
                                std::vector<const Service*>& chain, bool awaited) {
    if (ending_) return ERROR_SHUTDOWN_IN_PROGRESS;
    if (service.markedForDelete) return ERROR_SERVICE_MARKED_FOR_DELETE;
    if (service.config.startType == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
    // An awaited service shows start pending already, and nobody else starts it meanwhile.
    auto startedElsewhere = [&]() REQUIRES(lock_) {
        return !awaited && service.status.dwCurrentState != SERVICE_STOPPED;
    };
    if (startedElsewhere()) return ERROR_SERVICE_ALREADY_RUNNING;
    // While its dependencies start, the service stands on the chain, so startDependency can see a
    // cycle back to it.
    chain.push_back(&service);
    for (const std::wstring& dependency : service.config.dependencies) {
        DWORD status = startDependency(lock, dependency, chain);
        if (status != ERROR_SUCCESS) {
            chain.pop_back();
            return status;
        }
    }
    chain.pop_back();
    // Starting dependencies waits with lock_ given up, so another client may have started this
    // service meanwhile.
    if (startedElsewhere()) return ERROR_SERVICE_ALREADY_RUNNING;
    // A driver has no process: it is marked running at once and accepts stop alone.
    if (service.config.isDriver()) {
        service.status = stoppedStatus(service.config.type, ERROR_SUCCESS);
        service.status.dwCurrentState = SERVICE_RUNNING;
        service.status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
        changed_.notifyAll();
        return ERROR_SUCCESS;
    }
    return launch(lock, service, arguments);
}

DWORD ServiceManager::startDependency(PlainLock& lock, const std::wstring& name, std::vector<const Service*>& chain) {
    std::shared_ptr<Service> dependency = find(name);
    // An unknown dependency counts as deleted, as does one marked for deletion.
    if (!dependency || dependency->markedForDelete) return ERROR_SERVICE_DEPENDENCY_DELETED;
    if (std::find(chain.begin(), chain.end(), dependency.get()) != chain.end()) return ERROR_CIRCULAR_DEPENDENCY;
    // A stopped dependency, or one still awaiting its automatic start, is started here; any
    // failure of that start becomes ERROR_SERVICE_DEPENDENCY_FAIL.
    if ((dependency->status.dwCurrentState == SERVICE_STOPPED || dependency->awaitingAutomaticStart) &&
        start(lock, *dependency, {}, chain) != ERROR_SUCCESS)
        return ERROR_SERVICE_DEPENDENCY_FAIL;
    // A dependency counts once it runs, so wait for it to finish starting.
    changed_.waitUntil(lock, pipeDeadline(), [&]() REQUIRES(lock_) {
        return ending_ || dependency->status.dwCurrentState != SERVICE_START_PENDING;
    });
    // A dependency still start pending at the deadline, stopped, or paused counts as failed.
    return dependency->status.dwCurrentState == SERVICE_RUNNING ? ERROR_SUCCESS : ERROR_SERVICE_DEPENDENCY_FAIL;
}

DWORD ServiceManager::launch(PlainLock& lock, Service& service, const std::vector<std::wstring>& arguments) {
    // An image path that cannot be parsed reports ERROR_FILE_NOT_FOUND.
    std::optional<ServiceCommand> command = parseImagePath(service.config.imagePath);
    if (!command) return ERROR_FILE_NOT_FOUND;
    std::string program = detail::hostPathFromWindows(command->program);
    // An empty host path is taken as failure, with the error code GetLastError holds.
    if (program.empty()) return GetLastError();
    LaunchPlan plan;
    plan.program = program;
    // argv begins with the host path; the start arguments are not on the command line but go to
    // the dispatcher when it connects.
    plan.arguments.push_back(program);
    for (const std::wstring& argument : command->arguments) plan.arguments.push_back(wideToUtf8(argument));
    plan.environment = environment_;
    plan.workingDirectory = workingDirectory_;
    DWORD error = ERROR_SUCCESS;
    const pid_t process = launcher_.launch(plan, error);
    if (process == 0) return error;

    // The service is bound to the pid before the wait, so the process's connectDispatcher can find
    // it.
    service.process = process;
    service.dispatcherConnected = false;
    service.startArguments = arguments.empty() ? std::vector<std::wstring>{service.config.name} : arguments;
    service.status = startPendingStatus(service.config.type);
    changed_.notifyAll();
    // The wait ends when the daemon ends, the process ends before connecting, or its dispatcher
    // connects, at most one pipe timeout later.
    changed_.waitUntil(lock, pipeDeadline(),
                        [&]() REQUIRES(lock_) { return ending_ || service.process != process || service.dispatcherConnected; });
    // processEnded zeroed `process`, so the process ended before it connected.
    if (service.process != process) return ERROR_PROCESS_ABORTED;
    if (service.dispatcherConnected) return ERROR_SUCCESS;
    // The process had its time to connect; it is ended, and its end changes nothing more.
    service.process = 0;
    service.status = stoppedStatus(service.config.type, ERROR_SERVICE_REQUEST_TIMEOUT);
    // `process` is zeroed first, so the kill's processEnded finds no service for that pid and
    // leaves this status alone.
    launcher_.kill(process);
    changed_.notifyAll();
    removeIfUnused(service);
    return ending_ ? ERROR_SHUTDOWN_IN_PROGRESS : ERROR_SERVICE_REQUEST_TIMEOUT;
}

bool ServiceManager::hasActiveDependents(const Service& service) const {
    for (const auto& entry : services_) {
        const Service& other = *entry.second;
        // Only dependents not stopped count, and names match ignoring case.
        if (other.status.dwCurrentState == SERVICE_STOPPED) continue;
        for (const std::wstring& dependency : other.config.dependencies)
            if (equalsNoCase(dependency, service.config.name)) return true;
    }
    return false;
}

DWORD ServiceManager::controlService(Handles& handles, std::uint64_t service, DWORD control,
                                     SERVICE_STATUS_PROCESS& status) {
    // Computed before the lock; an unknown control is refused only after the handle has been
    // checked.
    const DWORD right = rightForControl(control);
    PlainLock lock(lock_);
    Handle* handle = handleOf(handles, service, true);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    std::shared_ptr<Service> target = handle->service;
    // The status is filled before the checks, so a refused control still returns the current
    // status.
    status = statusOf(*target);
    if (right == 0) return ERROR_INVALID_PARAMETER;
    if ((handle->rights & right) == 0) return ERROR_ACCESS_DENIED;
    const DWORD state = target->status.dwCurrentState;
    if (state == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
    if (isPending(state)) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (!accepts(target->status.dwControlsAccepted, control)) return ERROR_INVALID_SERVICE_CONTROL;
    if (control == SERVICE_CONTROL_STOP && hasActiveDependents(*target)) return ERROR_DEPENDENT_SERVICES_RUNNING;
    DWORD result = ERROR_SUCCESS;
    // For a driver only stop changes the state; interrogation and its own controls succeed with no
    // change.
    if (!target->config.isDriver()) {
        result = deliver(lock, *target, control);
    } else if (control == SERVICE_CONTROL_STOP) {
        target->status = stoppedStatus(target->config.type, ERROR_SUCCESS);
        changed_.notifyAll();
    }
    status = statusOf(*target);
    // A stop may let a service marked for deletion leave the table at once.
    removeIfUnused(*target);
    return result;
}

DWORD ServiceManager::deliver(PlainLock& lock, Service& service, DWORD control) {
    const pid_t process = service.process;
    // One deadline covers both waits, so a control takes at most one pipe timeout in all.
    const Clock::time_point deadline = pipeDeadline();
    auto gone = [&]() REQUIRES(lock_) { return service.process != process || service.status.dwCurrentState == SERVICE_STOPPED; };
    // Controls reach a service one at a time.
    if (!changed_.waitUntil(lock, deadline, [&]() REQUIRES(lock_) { return ending_ || gone() || !service.delivery; }))
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    if (ending_) return ERROR_SHUTDOWN_IN_PROGRESS;
    if (gone()) return ERROR_SERVICE_NOT_ACTIVE;
    // Posted untaken; the dispatcher's nextControl takes it.
    service.delivery = Service::Delivery{control, false, std::nullopt};
    changed_.notifyAll();
    changed_.waitUntil(lock, deadline, [&]() REQUIRES(lock_) {
        return ending_ || service.delivery->result.has_value() || gone();
    });
    // A service that ended on the way has had the control; its status tells the rest.
    DWORD result = service.delivery->result ? *service.delivery->result
                   : gone()                 ? ERROR_SUCCESS
                   : ending_                ? ERROR_SHUTDOWN_IN_PROGRESS
                                            : ERROR_SERVICE_REQUEST_TIMEOUT;
    // Emptying the slot and notifying lets the next waiting deliver post its control.
    service.delivery.reset();
    changed_.notifyAll();
    return result;
}

DWORD ServiceManager::connectDispatcher(pid_t process, std::wstring& serviceName,
                                        std::vector<std::wstring>& arguments) {
    PlainLock guard(lock_);
    std::shared_ptr<Service> service = byProcess(process);
    if (!service) return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    // A second connect from the same process is refused.
    if (service->dispatcherConnected) return ERROR_SERVICE_ALREADY_RUNNING;
    service->dispatcherConnected = true;
    serviceName = service->config.name;
    arguments = service->startArguments;
    changed_.notifyAll();
    return ERROR_SUCCESS;
}

// Each call reports the previous control's result and blocks until the next control or until the
// service stops; the default order Return tells the dispatcher to stop asking.
DWORD ServiceManager::nextControl(pid_t process, std::optional<DWORD> lastResult, protocol::DispatcherOrder& order,
                                  DWORD& control) {
    PlainLock lock(lock_);
    order = protocol::DispatcherOrder::Return;
    std::shared_ptr<Service> service = byProcess(process);
    if (!service || !service->dispatcherConnected) return ERROR_SUCCESS;
    // A result is recorded only for a taken, still unanswered delivery; others are ignored.
    if (lastResult && service->delivery && service->delivery->taken && !service->delivery->result) {
        service->delivery->result = *lastResult;
        changed_.notifyAll();
    }
    auto stopped = [&]() REQUIRES(lock_) {
        return ending_ || service->process != process || service->status.dwCurrentState == SERVICE_STOPPED;
    };
    // This wait has no deadline; it ends only when a control is posted or the service, its process
    // or the daemon ends.
    changed_.wait(lock, [&]() REQUIRES(lock_) { return stopped() || (service->delivery && !service->delivery->taken); });
    if (stopped()) return ERROR_SUCCESS;
    service->delivery->taken = true;
    control = service->delivery->control;
    order = protocol::DispatcherOrder::Control;
    return ERROR_SUCCESS;
}

DWORD ServiceManager::setStatus(pid_t process, const SERVICE_STATUS_PROCESS& status) {
    // Only states from SERVICE_STOPPED to SERVICE_PAUSED, the seven known ones, are accepted.
    if (status.dwCurrentState < SERVICE_STOPPED || status.dwCurrentState > SERVICE_PAUSED)
        return ERROR_INVALID_PARAMETER;
    PlainLock guard(lock_);
    std::shared_ptr<Service> service = byProcess(process);
    if (!service || !service->dispatcherConnected) return ERROR_INVALID_HANDLE;
    service->status = status;
    // The pid and flags are derived by statusOf, not taken from the service.
    service->status.dwProcessId = 0;
    service->status.dwServiceFlags = 0;
    changed_.notifyAll();
    // A stop reported by a service marked for deletion may remove it here.
    removeIfUnused(*service);
    return ERROR_SUCCESS;
}

void ServiceManager::processEnded(pid_t process) {
    PlainLock guard(lock_);
    std::shared_ptr<Service> service = byProcess(process);
    // A process the launch already gave up on is no longer bound to a service and changes nothing.
    if (!service) return;
    service->process = 0;
    service->dispatcherConnected = false;
    // A service that reported stopped keeps its own exit code; any other state becomes stopped
    // with ERROR_PROCESS_ABORTED.
    if (service->status.dwCurrentState != SERVICE_STOPPED)
        service->status = stoppedStatus(service->config.type, ERROR_PROCESS_ABORTED);
    changed_.notifyAll();
    // On the launcher's thread nobody would hear of a failure; a removal that failed is tried again
    // with the next closed handle or the next start of the daemon.
    try {
        removeIfUnused(*service);
    } catch (const std::exception& error) {
        logLine(std::string("removing a service marked for deletion: ") + error.what());
    }
}

}  // namespace os::daemon
