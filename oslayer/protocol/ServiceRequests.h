#pragma once
// The service control manager's requests, each with its fields and its reply's (MessageCoding.h).
// Handles are the daemon's numbers, valid on the connection that opened them.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/MessageCoding.h"
#include "os/Services.h"

namespace os::protocol {

// A service's status: the nine fields of SERVICE_STATUS_PROCESS in their order.
struct ServiceStatus {
    SERVICE_STATUS_PROCESS status{};
    template <class Field> void fields(Field&& field) {
        field(status.dwServiceType); field(status.dwCurrentState); field(status.dwControlsAccepted);
        field(status.dwWin32ExitCode); field(status.dwServiceSpecificExitCode); field(status.dwCheckPoint);
        field(status.dwWaitHint); field(status.dwProcessId); field(status.dwServiceFlags);
    }
};

// A request whose reply is a new handle.
struct NewHandle {
    std::uint64_t handle = 0;
    template <class Field> void fields(Field&& field) { field(handle); }
};

struct ScOpenManagerRequest {
    static constexpr RequestKind KIND = RequestKind::ScOpenManager;
    std::uint32_t desiredAccess = 0;
    template <class Field> void fields(Field&& field) { field(desiredAccess); }
    using Reply = NewHandle;
};

// The arguments of CreateServiceW, as the client gave them (empty texts for null pointers).
struct NewService {
    std::wstring name;
    std::wstring displayName;
    std::uint32_t desiredAccess = 0;
    std::uint32_t type = 0;
    std::uint32_t startType = 0;
    std::uint32_t errorControl = 0;
    std::wstring imagePath;
    std::wstring loadOrderGroup;
    bool tagWanted = false;
    std::vector<std::wstring> dependencies;
    std::wstring account;
    template <class Field> void fields(Field&& field) {
        field(name); field(displayName); field(desiredAccess); field(type); field(startType); field(errorControl);
        field(imagePath); field(loadOrderGroup); field(tagWanted); field(dependencies); field(account);
    }
};

struct ScCreateServiceRequest {
    static constexpr RequestKind KIND = RequestKind::ScCreateService;
    std::uint64_t manager = 0;
    NewService service;
    template <class Field> void fields(Field&& field) { field(manager); field(service); }
    using Reply = NewHandle;
};

struct ScOpenServiceRequest {
    static constexpr RequestKind KIND = RequestKind::ScOpenService;
    std::uint64_t manager = 0;
    std::wstring name;
    std::uint32_t desiredAccess = 0;
    template <class Field> void fields(Field&& field) { field(manager); field(name); field(desiredAccess); }
    using Reply = NewHandle;
};

struct ScCloseHandleRequest {
    static constexpr RequestKind KIND = RequestKind::ScCloseHandle;
    std::uint64_t handle = 0;
    template <class Field> void fields(Field&& field) { field(handle); }
    using Reply = NoFields;
};

// An empty description removes the service's description.
struct ScSetDescriptionRequest {
    static constexpr RequestKind KIND = RequestKind::ScSetDescription;
    std::uint64_t service = 0;
    std::wstring description;
    template <class Field> void fields(Field&& field) { field(service); field(description); }
    using Reply = NoFields;
};

struct ScStartServiceRequest {
    static constexpr RequestKind KIND = RequestKind::ScStartService;
    std::uint64_t service = 0;
    std::vector<std::wstring> arguments;
    template <class Field> void fields(Field&& field) { field(service); field(arguments); }
    using Reply = NoFields;
};

// The reply carries the service's latest status whatever the result, as ControlService hands it
// over with several of its failures.
struct ScControlServiceRequest {
    static constexpr RequestKind KIND = RequestKind::ScControlService;
    static constexpr bool ANSWERS_WITH_EVERY_STATUS = true;
    std::uint64_t service = 0;
    std::uint32_t control = 0;
    template <class Field> void fields(Field&& field) { field(service); field(control); }
    using Reply = ServiceStatus;
};

struct ScQueryStatusRequest {
    static constexpr RequestKind KIND = RequestKind::ScQueryStatus;
    std::uint64_t service = 0;
    template <class Field> void fields(Field&& field) { field(service); }
    using Reply = ServiceStatus;
};

struct ScDeleteServiceRequest {
    static constexpr RequestKind KIND = RequestKind::ScDeleteService;
    std::uint64_t service = 0;
    template <class Field> void fields(Field&& field) { field(service); }
    using Reply = NoFields;
};

// The requests of a service's own process, which the manager knows by its pid.

// What the process runs: the service's name and its start arguments.
struct ScConnectDispatcherRequest {
    static constexpr RequestKind KIND = RequestKind::ScConnectDispatcher;
    template <class Field> void fields(Field&&) {}

    struct Reply {
        std::wstring serviceName;
        std::vector<std::wstring> arguments;
        template <class Field> void fields(Field&& field) { field(serviceName); field(arguments); }
    };
};

// What the manager answers a dispatcher waiting for its service's next control.
enum class DispatcherOrder : std::uint8_t { Control = 0, Return = 1 };

// Hands over the result of the control delivered before, if any, and waits until there is a
// control, or the order to return.
struct ScNextControlRequest {
    static constexpr RequestKind KIND = RequestKind::ScNextControl;
    bool hasResult = false;
    std::uint32_t result = 0;
    template <class Field> void fields(Field&& field) { field(hasResult); field(result); }

    struct Reply {
        DispatcherOrder order = DispatcherOrder::Return;
        std::uint32_t control = 0;
        template <class Field> void fields(Field&& field) { field(order); field(control); }
    };
};

// The process id and the flags of the status are the manager's.
struct ScSetStatusRequest {
    static constexpr RequestKind KIND = RequestKind::ScSetStatus;
    ServiceStatus status;
    template <class Field> void fields(Field&& field) { field(status); }
    using Reply = NoFields;
};

}  // namespace os::protocol
