/*
 * Turns one pipe request into a result code and a reply for the watcher pipe server. handleRequest
 * checks the token and the payload count, then dispatch reads the payload by command and calls one
 * public method per command; that method's result goes back in the header written to the reply.
 * The handler's only state is the map of event logs it has opened, and each log stays open for the
 * handler's lifetime, so later requests for the same name reuse it. Agent-service handles and the
 * command channel are opened per request and closed before it returns.
 */
#include "WatcherRequestHandler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Kernel/AgentServiceStatus.h"
#include "Kernel/ExternCmdChannel.h"
#include "UiSettingValues.h"
#include "WatcherLimits.h"
#include "os/Accounts.h"
#include "os/Errors.h"
#include "os/Services.h"
#include "os/System.h"
#include "os/Text.h"
#include "platform/ProductIdentity.h"
#include "platform/ProgramPath.h"
#include "utility/FileSystem.h"
#include "utility/LogFileNames.h"

namespace watcher {

namespace {

using namespace vq::watcher;

// Payload strings arrive as raw UTF-16LE bytes; this turns them into wide text for the names and
// lines used below.
std::wstring textOf(const std::string& utf16le) { return os::fromUtf16le(utf16le.data(), utf16le.size()); }

// A token is accepted when it matches the one made from the current time or from
// TOKEN_WINDOW_SECONDS earlier, so a request made just before the window turns over still passes.
bool tokenIsCurrent(const vq::WatcherToken& token) {
    os::TimeB now{};
    os::ftime64(now);
    return token == makeToken(now.time) || token == makeToken(now.time - TOKEN_WINDOW_SECONDS);
}

// The line limit of a request: twice it must still be a count.
bool lineLimitFits(std::int32_t lineLimit) { return lineLimit >= 0 && lineLimit <= MAX_LINE_LIMIT; }

// Non-administrators may touch only the log named after their account, compared without case.
bool mayTouchLog(const ClientAccount& client, const std::wstring& logName) {
    return client.administrator || os::equalsNoCase(logName, client.name);
}

// The event-log files in the log folder, by name in order.
std::set<std::wstring> eventLogFileNames(const std::wstring& logDirectory) {
    // The pattern uses vq::ANY_LOG_NAME, so every user's event-log file in the folder is listed.
    std::wstring pattern;
    vq::composeLogFileName(vq::UI_EVENT_FILE_KIND, vq::LOG_FILE_EXTENSION, vq::ANY_LOG_NAME, pattern);
    return vq::FileSystem::listDirectory(logDirectory, pattern);
}

std::wstring logDirectory() {
    std::wstring folder;
    vq::getLogDirectory(folder);
    return folder;
}

}  // namespace

// The account name is assigned only when the lookup succeeds, so a failed lookup leaves the name
// empty and the client can then match only an empty log name.
ClientAccount ClientAccount::ofUserId(os::DWORD userId) {
    ClientAccount client;
    client.userId = userId;
    client.administrator = os::IsAccountAdministrator(userId) != os::FALSE;
    std::vector<wchar_t> buffer(256);
    os::DWORD size = static_cast<os::DWORD>(buffer.size());
    if (os::GetAccountNameOfUserId(userId, buffer.data(), &size)) client.name.assign(buffer.data(), size);
    return client;
}

WatcherRequestHandler::~WatcherRequestHandler() = default;

bool WatcherRequestHandler::onRequest(std::uint8_t* reply, const std::uint8_t* request, std::uint32_t received,
                                      const ClientAccount& client) {
    // Any code other than RESULT_SUCCESS, including RESULT_NOT_SUPPORTED, counts as a failed
    // request.
    return handleRequest(reply, request, received, client) == RESULT_SUCCESS;
}

std::uint32_t WatcherRequestHandler::handleRequest(std::uint8_t* reply, const std::uint8_t* request,
                                                   std::uint32_t received, const ClientAccount& client) {
    vq::WatcherRequestHeader header = vq::WatcherRequestHeader::readFrom(request);
    // The count is signed, so a request shorter than the header gives a negative count; every
    // payload count, 0 included, is then greater than it and the request is refused as bad.
    const auto available = static_cast<std::int32_t>(received) - static_cast<std::int32_t>(vq::WatcherRequestHeader::SIZE);
    // A stale token is answered with RESULT_FAILED before the payload is looked at, so nothing in
    // it is read.
    if (!tokenIsCurrent(header.token))
        header.result = RESULT_FAILED;
    else if (header.payloadBytes < 0 || header.payloadBytes > MAX_COUNT || header.payloadBytes > available)
        header.result = RESULT_BAD_REQUEST;
    else
        header.result = dispatch(header, request + vq::WatcherRequestHeader::SIZE, available, client);
    // The whole reply is zeroed before the header is written, so bytes past the header never carry
    // leftovers; the result and any outValue set by the command travel in the header.
    std::memset(reply, 0, REPLY_BYTES);
    header.writeTo(reply);
    return header.result;
}

std::uint32_t WatcherRequestHandler::dispatch(vq::WatcherRequestHeader& header, const std::uint8_t* payload,
                                              std::int32_t available, const ClientAccount& client) {
    switch (header.command) {
        case START_AGENT_SERVICE:
            // This command reads its payload by the header's payloadBytes, which was checked
            // against the received count above.
            return startServiceByName(textOf(ServiceNamePayload::read(payload, header.payloadBytes).serviceName));
        case UNUSED_COMMAND:
            return RESULT_NOT_SUPPORTED;
        case SET_REGISTRY_VALUE: {
            // readPayload is given every byte received after the header, and an empty result means
            // its counts did not fit them.
            const std::optional<RegistryValuePayload> value = readPayload<RegistryValuePayload>(payload, available);
            if (!value) return RESULT_BAD_REQUEST;
            return setRegistryValue(value->root, textOf(value->suffix), textOf(value->valueName), value->valueType,
                                    static_cast<std::uint32_t>(value->data.size()),
                                    reinterpret_cast<const std::uint8_t*>(value->data.data()), value->deleteFlag);
        }
        case REGISTER_WITH_AGENT:
            return registerWithAgent();
        case QUERY_AGENT_STATUS:
            // The state is written into header.outValue by reference, which puts it into the
            // reply.
            return queryAgentStatus(header.outValue);
        case APPEND_EVENT_LOG_LINE:
        case DELETE_EVENT_LOG: {
            const std::optional<EventLogPayload> log = readPayload<EventLogPayload>(payload, available);
            if (!log) return RESULT_BAD_REQUEST;
            const std::wstring name = textOf(log->logName);
            if (header.command == APPEND_EVENT_LOG_LINE)
                return appendEventLogLine(log->mode, log->lineLimit, textOf(log->line), name, client);
            // An empty log name on a delete means every event log in the folder.
            if (log->logName.empty()) return deleteAllEventLogs(log->mode, log->lineLimit, client);
            return deleteEventLog(log->mode, log->lineLimit, name, client);
        }
        default:
            return RESULT_BAD_REQUEST;
    }
}

std::uint32_t WatcherRequestHandler::startServiceByName(const std::wstring& serviceName) {
    const std::wstring agentName = vq::getAgentServiceName();
    // Only the agent service may be started; any other name is refused before the manager is
    // opened.
    if (!os::equalsNoCase(serviceName, agentName)) return RESULT_FAILED;
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        std::printf("OpenSCManager failed (%d)\n", static_cast<int>(os::GetLastError()));
        std::fflush(stdout);
        return RESULT_FAILED;
    }
    os::UniqueServiceHandle service(os::OpenServiceW(manager.get(), agentName.c_str(), os::SERVICE_ALL_ACCESS));
    if (!service) return RESULT_FAILED;
    const wchar_t* arguments[] = {agentName.c_str()};
    // A service that is already running counts as started.
    if (os::StartServiceW(service.get(), 1, arguments) || os::GetLastError() == os::ERROR_SERVICE_ALREADY_RUNNING)
        return RESULT_SUCCESS;
    return RESULT_FAILED;
}

std::uint32_t WatcherRequestHandler::setRegistryValue(std::uint32_t root, const std::wstring& suffix,
                                                      const std::wstring& valueName, std::uint32_t valueType,
                                                      std::uint32_t dataBytes, const std::uint8_t* data,
                                                      std::uint32_t deleteFlag) {
    return writeUiSettingValue(root, suffix, valueName, valueType, dataBytes, data, deleteFlag);
}

std::uint32_t WatcherRequestHandler::registerWithAgent() {
    vq::ExternCmdChannel channel;
    channel.initialize();
    channel.setClientId(vq::ExternCmdChannel::WATCHER_CLIENT_ID);
    const bool sent = channel.sendProcessProcess(os::GetCurrentProcessId(), 0, REGISTER_ACTION, vq::getProgramPath(),
                                                 0, REGISTER_VALUE2, 0);
    // The channel lives for this request only and is closed whether or not the send succeeded.
    channel.close();
    return sent ? RESULT_SUCCESS : RESULT_NOT_REGISTERED;
}

std::uint32_t WatcherRequestHandler::queryAgentStatus(std::uint32_t& state) {
    // Opened for this request only: a handle kept open would hold an uninstalled agent service
    // marked for deletion for as long as the watcher runs.
    vq::AgentServiceStatus status;
    if (!status.open()) {
        // With no agent service, the reply still carries a state: stopped.
        state = os::SERVICE_STOPPED;
        return RESULT_NO_AGENT_SERVICE;
    }
    os::DWORD current = 0;
    if (!status.queryState(current)) return RESULT_FAILED;
    state = current;
    return RESULT_SUCCESS;
}

std::uint32_t WatcherRequestHandler::findOrCreateEventLog(std::int32_t lineLimit, const std::wstring& logName,
                                                          vq::UIEventLogFile*& log) {
    auto found = eventLogs_.find(logName);
    if (found == eventLogs_.end()) {
        // A name that is not plain gives the log no path, so its load fails.
        auto created = std::make_unique<vq::UIEventLogFile>(logDirectory(), logName, lineLimit);
        // A log that fails to load is not stored, so the next request for that name tries again.
        if (!created->load()) return RESULT_FAILED;
        found = eventLogs_.emplace(logName, std::move(created)).first;
    }
    // The limit of the latest request replaces the one the log had, also for a log found in the
    // map.
    found->second->setMaxLines(lineLimit);
    log = found->second.get();
    return RESULT_SUCCESS;
}

std::uint32_t WatcherRequestHandler::appendEventLogLine(std::uint32_t mode, std::int32_t lineLimit,
                                                        const std::wstring& line, const std::wstring& logName,
                                                        const ClientAccount& client) {
    // Mode must be 0 and the limit must pass lineLimitFits before the log is opened or created.
    if (mode != 0 || !lineLimitFits(lineLimit) || !mayTouchLog(client, logName)) return RESULT_FAILED;
    vq::UIEventLogFile* log = nullptr;
    const std::uint32_t found = findOrCreateEventLog(lineLimit, logName, log);
    if (found != RESULT_SUCCESS) return found;
    return log->addLine(line) ? RESULT_SUCCESS : RESULT_FAILED;
}

std::uint32_t WatcherRequestHandler::deleteEventLog(std::uint32_t mode, std::int32_t lineLimit,
                                                    const std::wstring& logName, const ClientAccount& client) {
    if (mode != 0 || !lineLimitFits(lineLimit) || !mayTouchLog(client, logName)) return RESULT_FAILED;
    vq::UIEventLogFile* log = nullptr;
    const std::uint32_t found = findOrCreateEventLog(lineLimit, logName, log);
    if (found != RESULT_SUCCESS) return found;
    return log->deleteFile() ? RESULT_SUCCESS : RESULT_FAILED;
}

std::uint32_t WatcherRequestHandler::deleteAllEventLogs(std::uint32_t mode, std::int32_t lineLimit,
                                                        const ClientAccount& client) {
    std::uint32_t result = RESULT_SUCCESS;
    for (const std::wstring& fileName : eventLogFileNames(logDirectory())) {
        std::wstring logName;
        // Files whose names do not parse as event logs are skipped and leave the result unchanged.
        if (!vq::parseLogFileName(fileName, logName)) continue;
        // The checks run for each listed file, so a folder with no event-log files gives
        // RESULT_SUCCESS whatever the request carries.
        if (mode != 0 || !lineLimitFits(lineLimit) || !client.administrator) {
            result = RESULT_FAILED;
            continue;
        }
        vq::UIEventLogFile* log = nullptr;
        const std::uint32_t found = findOrCreateEventLog(lineLimit, logName, log);
        // A failure does not stop the loop: the remaining logs are still deleted, and the result
        // keeps the last failure's code.
        if (found != RESULT_SUCCESS)
            result = found;
        else if (!log->deleteFile())
            result = RESULT_FAILED;
    }
    return result;
}

}  // namespace watcher
