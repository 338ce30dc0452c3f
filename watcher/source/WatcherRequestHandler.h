#pragma once
// Carries out the requests of the watcher pipe (Kernel/WatcherProtocol.h) with the service's rights.
// Each request is checked in this order: the token (31), the payload count (1), the command code
// (1), the counts inside the payload (1), then the command's own conditions. The service runs with
// system rights while any account of the machine may reach the pipe, so what a request may touch is
// decided from the client's account as the pipe reports it:
//   - the registry command writes only the tray program's machine-wide settings, with their types;
//   - the start command starts only the agent service;
//   - an event log is named after its user: others than administrators append to and delete only
//     the log of their own account name, and deleting every log needs an administrator.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Kernel/WatcherProtocol.h"
#include "os/Types.h"
#include "utility/LineFile.h"

namespace watcher {

// Who sent a request.
struct ClientAccount {
    os::DWORD userId = 0;
    bool administrator = false;
    std::wstring name;  // the account's name, as its event log is named

    static ClientAccount ofUserId(os::DWORD userId);
};

class WatcherRequestHandler {
public:
    WatcherRequestHandler() = default;
    virtual ~WatcherRequestHandler();
    WatcherRequestHandler(const WatcherRequestHandler&) = delete;
    WatcherRequestHandler& operator=(const WatcherRequestHandler&) = delete;

    // `request` holds `received` bytes of at most vq::watcher::SERVER_READ_BYTES; `reply` receives
    // vq::watcher::REPLY_BYTES. True when the result is 0.
    bool onRequest(std::uint8_t* reply, const std::uint8_t* request, std::uint32_t received,
                   const ClientAccount& client);
    std::uint32_t handleRequest(std::uint8_t* reply, const std::uint8_t* request, std::uint32_t received,
                                const ClientAccount& client);

    std::uint32_t startServiceByName(const std::wstring& serviceName);
    std::uint32_t setRegistryValue(std::uint32_t root, const std::wstring& suffix, const std::wstring& valueName,
                                   std::uint32_t valueType, std::uint32_t dataBytes, const std::uint8_t* data,
                                   std::uint32_t deleteFlag);
    std::uint32_t registerWithAgent();
    std::uint32_t queryAgentStatus(std::uint32_t& state);
    std::uint32_t appendEventLogLine(std::uint32_t mode, std::int32_t lineLimit, const std::wstring& line,
                                     const std::wstring& logName, const ClientAccount& client);
    std::uint32_t deleteEventLog(std::uint32_t mode, std::int32_t lineLimit, const std::wstring& logName,
                                 const ClientAccount& client);
    std::uint32_t deleteAllEventLogs(std::uint32_t mode, std::int32_t lineLimit, const ClientAccount& client);

private:
    std::uint32_t dispatch(vq::WatcherRequestHeader& header, const std::uint8_t* payload, std::int32_t available,
                           const ClientAccount& client);
    std::uint32_t findOrCreateEventLog(std::int32_t lineLimit, const std::wstring& logName,
                                       vq::UIEventLogFile*& log);

    // Keyed by the exact name: names that differ in case are different logs.
    std::map<std::wstring, std::unique_ptr<vq::UIEventLogFile>> eventLogs_;
};

}  // namespace watcher
