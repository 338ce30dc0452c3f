/*
 * Stands in for the agent in tests: it checks and decodes command deliveries, reports each as a
 * JSON line through emit_, and answers status, list and trustee commands with packed messages on
 * the registered client's channel. Script requests through controlLine set the shutdown password,
 * granted access, list items, rules and update placement. Rules fire either on matching commands
 * or when a sent notification ends by answer or time-out. takeDelivery, control and
 * endTimedOutNotifications each take lock_, and the private helpers run under it, so all state
 * below is read and changed only while it is held.
 */
#include "agent/AgentStandIn.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CipherPassPhrase.h"
#include "Kernel/AgentMessages.h"
#include "Kernel/MessageFactory.h"
#include "Kernel/MessageTypes.h"
#include "Kernel/SharedSecret.h"
#include "Kernel/StatusFamilies.h"
#include "agent/ChallengeCheck.h"
#include "agent/CommandDecoder.h"
#include "agent/MessageEncoder.h"
#include "agent/UiChannelClient.h"
#include "os/CalendarTime.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "os/FilesByPath.h"
#include "os/System.h"
#include "os/Text.h"

namespace agent {

namespace {

using nlohmann::json;

// Sender ids counted as known without being issued by registerClient.
constexpr std::uint16_t WATCHER_SENDER = 0xFFFD;
constexpr std::uint16_t COMMAND_PROGRAM_SENDER = 0xFFFE;
// Only a status in this state registers a client; any other state clears the client channel.
constexpr std::uint8_t STATE_STARTED = 1;

// Field positions of the commands the agent answers, in wire order.
constexpr std::size_t STATUS_STATE = 0, STATUS_ACCESS = 1, STATUS_USER = 2, STATUS_CHANNEL = 4;
// First field of a list request: the kind passed to sendLists.
constexpr std::size_t REQUEST_LIST_KIND = 0;
constexpr std::size_t TRUSTEE_ACTION = 0, TRUSTEE_FLAG1 = 1, TRUSTEE_PATH = 4, TRUSTEE_KEY = 5, TRUSTEE_FLAG2 = 6,
                      TRUSTEE_FLAG3 = 8;
// First field of a notification answer: the key that endNotification looks up.
constexpr std::size_t NOTIFICATION_KEY = 0;
// Index of the encoded password in the shutdown and log-feature commands, chosen in takeDelivery
// by the command's name.
constexpr std::size_t SHUTDOWN_PASSWORD = 1;
constexpr std::size_t LOG_FEATURE_PASSWORD = 2;
// The process-trustee command's action that adds a program the person chose to the allowed items.
constexpr std::uint64_t ACTION_ADD_ALLOWED = 10;
// Passed as `how` to endNotification and reported as the rule's "ended".
constexpr const char* ANSWERED = "answered";
constexpr const char* TIMED_OUT = "timed out";

json error(const std::string& text) { return {{"event", "error"}, {"text", text}}; }

// The agent's dates, "2026-12-14T08:12:32Z", of seconds since 1970.
std::wstring utcDate(std::uint32_t seconds) {
    // An empty string is returned when the conversion or formatting fails; 0 gives
    // "1970-01-01T00:00:00Z".
    std::tm utc{};
    char text[32] = {};
    if (!os::gmtime64(seconds, utc) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) return L"";
    return os::utf8ToWide(text);
}

}  // namespace

AgentSettings AgentSettings::ofMachine() {
    // Only the low byte of each of the pass phrase's characters counts.
    std::string passPhrase;
    for (wchar_t c : vq::defaultCipherPassPhrase()) passPhrase += static_cast<char>(c & 0xFF);
    // The shared prefix is what takeDelivery checks authenticators against.
    return AgentSettings{vq::sharedCommandPrefix(), passPhrase};
}

AgentStandIn::AgentStandIn(const AgentSettings& settings, Emit emit)
    : settings_(settings), passwords_(settings.passPhrase), emit_(std::move(emit)) {}

// Without a password set by the script, no encoded password matches.
bool AgentStandIn::passwordMatches(const std::string& encoded) const {
    return shutdownPassword_ && passwords_.matches(encoded, *shutdownPassword_);
}

// Returns false only for a shutdown whose password matched; every other delivery, even a rejected
// one, returns true.
bool AgentStandIn::takeDelivery(const Delivery& delivery, std::uint32_t now) {
    os::PlainLock guard(lock_);
    if (!delivery.complete) {
        emit_({{"event", "rejected"}, {"reason", delivery.problem}});
        return true;
    }
    if (!acceptsAuthenticator(delivery.authenticator, settings_.sharedPrefix, now)) {
        emit_({{"event", "rejected"}, {"reason", "challenge not valid"}, {"command", toHex(delivery.command)}});
        return true;
    }
    json command = decodeCommand(delivery.command);
    command["event"] = "command";
    if (command.contains("sender")) {
        const auto sender = command["sender"].get<std::uint16_t>();
        command["senderKnown"] =
            sender == WATCHER_SENDER || sender == COMMAND_PROGRAM_SENDER || issuedIds_.count(sender) != 0;
    }
    // Password commands are reported with the outcome but are neither answered nor matched against
    // rules.
    if (command["name"] == "ShutdownXCmdMsgStruct" || command["name"] == "LogFeatureInfoXCmdMsgStruct") {
        const std::size_t at = command["name"] == "ShutdownXCmdMsgStruct" ? SHUTDOWN_PASSWORD : LOG_FEATURE_PASSWORD;
        const bool accepted = passwordMatches(command["fields"][at].get<std::string>());
        command["passwordOk"] = accepted;
        emit_(command);
        return command["name"] == "ShutdownXCmdMsgStruct" ? shutdown(accepted) : true;
    }
    // The order matters: an answer to a status command registers the channel first, so messages
    // from rules for that command go to the new client; a notification answer's own rules fire
    // after the command's rules.
    emit_(command);
    answer(command, now);
    applyRules(command);
    if (command["name"] == "UIProcessNotificationXCmdMsgStruct")
        endNotification(command["fields"][NOTIFICATION_KEY].get<std::string>(), ANSWERED);
    return true;
}

// A rule named by a string matches the command's name, one named by a number matches its "type"; a
// command without a type matches no numeric rule. Rules stay after firing, so they fire on each
// match, in the order they were added.
void AgentStandIn::applyRules(const json& command) {
    const json& fields = command.contains("fields") ? command["fields"] : json::array();
    for (const Rule& rule : rules_) {
        // A notification's rule waits for its notification's end, not for a command.
        if (!rule.notification.empty()) continue;
        const bool typeMatches = rule.command.is_string() ? command["name"] == rule.command
                                                          : command.value("type", json()) == rule.command;
        if (!typeMatches) continue;
        // With an action, the first field must be that unsigned number, e.g. a rule on the trustee
        // command with action 10 fires only for additions to the allowed items.
        if (rule.action && (fields.empty() || !fields[0].is_number_unsigned() ||
                            fields[0].get<std::uint64_t>() != *rule.action))
            continue;
        json report = {{"event", "rule"}, {"command", rule.command}, {"messages", rule.messages.size()}};
        if (rule.action) report["action"] = *rule.action;
        emit_(report);
        for (const std::vector<std::uint8_t>& message : rule.messages) sendBytes(message, clientChannel_);
    }
}

void AgentStandIn::answer(const json& command, std::uint32_t now) {
    const json& fields = command.contains("fields") ? command["fields"] : json::array();
    if (command["name"] == "UIStatusXCmdMsgStruct") {
        registerClient(fields);
    } else if (command["name"] == "UIRequestInfoXCmdMsgStruct") {
        sendLists(fields[REQUEST_LIST_KIND].get<std::uint8_t>());
    } else if (command["name"] == "UIProcessTrusteeXCmdMsgStruct" && fields[TRUSTEE_ACTION] == ACTION_ADD_ALLOWED) {
        keepAddedTrustee(fields, now);
    }
}

// Kept items are sent later by sendList for the trustee list.
void AgentStandIn::keepAddedTrustee(const json& fields, std::uint32_t now) {
    std::vector<std::vector<std::uint8_t>>& items = listItems_[TRUSTEES];
    char id[24] = {};
    // Ids count from the list's length: the first kept item is "T-0001".
    std::snprintf(id, sizeof id, "T-%04zu", items.size() + 1);
    vq::TrusteeListItemAddedMsgStruct item;
    item.trusteeId = os::utf8ToWide(id);
    item.date = utcDate(now);
    item.path = os::utf8ToWide(fields[TRUSTEE_PATH].get<std::string>());
    // The user of the last registered client, empty when none has registered.
    item.text4 = os::utf8ToWide(clientUser_);
    // The program's MD5 is its key: a deletion of the item names it again, as it names the flags.
    item.text5 = os::utf8ToWide(fields[TRUSTEE_KEY].get<std::string>());
    item.flag1 = fields[TRUSTEE_FLAG1].get<std::uint8_t>();
    item.flag2 = fields[TRUSTEE_FLAG2].get<std::uint8_t>();
    item.flag3 = fields[TRUSTEE_FLAG3].get<std::uint8_t>();
    const std::uint32_t length = item.pack();
    items.emplace_back(item.getBuffer(), item.getBuffer() + length);
}

// The stopping message goes out whatever the password; a refused password leaves the agent
// running.
bool AgentStandIn::shutdown(bool passwordAccepted) {
    vq::AgentStoppingMsgStruct stopping;
    stopping.stopResult = passwordAccepted ? 0 : vq::AgentStoppingMsgStruct::PASSWORD_INVALID;
    send(stopping);
    if (!passwordAccepted) return true;
    emit_({{"event", "stopping"}});
    return false;
}

void AgentStandIn::registerClient(const json& status) {
    // With the channel cleared, later sends are reported with error 2 and not delivered.
    if (status[STATUS_STATE].get<std::uint8_t>() != STATE_STARTED) {
        clientChannel_.clear();
        return;
    }
    const std::wstring channel = os::utf8ToWide(status[STATUS_CHANNEL].get<std::string>());
    // An empty channel leaves the earlier registration in place and sends nothing.
    if (channel.empty()) return;
    clientChannel_ = channel;
    clientUser_ = status[STATUS_USER].get<std::string>();
    vq::ClientRegistrationMsgStruct registration;
    registration.clientId = nextClientId_++;
    // A level set by grant-access replaces the one the client asked for.
    registration.accessLevel = grantedAccess_.value_or(status[STATUS_ACCESS].get<std::uint16_t>());
    // Recorded so that later commands from this id are marked senderKnown.
    issuedIds_.insert(registration.clientId);
    send(registration);
}

void AgentStandIn::sendLists(std::uint8_t kind) {
    // Every list is sent in this fixed order, each ended the way sendList ends it.
    if (kind == EVERY_LIST) {
        for (ListKind each : {QUARANTINE, TRUSTEES, PROCESSES, CHARACTERISTICS}) sendList(each);
    } else if (kind <= CHARACTERISTICS) {
        sendList(static_cast<ListKind>(kind));
    } else {
        emit_(error("no list of kind " + std::to_string(kind)));
    }
}

// The script's items go first, then the list's end message; the characteristics have none.
void AgentStandIn::sendList(ListKind kind) {
    for (const std::vector<std::uint8_t>& item : listItems_[kind]) sendBytes(item, clientChannel_);
    switch (kind) {
    case QUARANTINE: {
        vq::RIDEndOfListMsgStruct end;
        send(end);
        break;
    }
    case TRUSTEES: {
        vq::TrusteeEndOfListMsgStruct end;
        send(end);
        break;
    }
    case PROCESSES: {
        vq::PIDEndOfListMsgStruct end;
        send(end);
        break;
    }
    default:
        // The characteristics come as one configuration message; without items the script gave,
        // an empty one.
        if (listItems_[kind].empty()) {
            vq::ConfigDataMsgStruct empty;
            send(empty);
        }
        break;
    }
}

void AgentStandIn::send(vq::Container& message) {
    const std::uint32_t length = message.pack();
    sendBytes(std::vector<std::uint8_t>(message.getBuffer(), message.getBuffer() + length), clientChannel_);
}

// The type is read little-endian from bytes 4 and 5, e.g. 0x05, 0x01 gives 0x0105. With no
// channel, error 2 is reported without a delivery attempt.
void AgentStandIn::sendBytes(const std::vector<std::uint8_t>& message, const std::wstring& channel) {
    json report = {{"event", "delivered"}, {"channel", os::wideToUtf8(channel)}, {"hex", toHex(message)}};
    if (message.size() >= 6) report["type"] = message[4] | (message[5] << 8);
    const os::DWORD result = channel.empty() ? os::DWORD{2} : deliverMessage(channel, message);
    report["ok"] = result == 0;
    report["error"] = result;
    emit_(report);
    // Rule messages pass here too, so a rule that sends a notification opens it as well.
    if (result == 0 && report.value("type", 0) == vq::MessageType::Notification) openNotification(message);
}

// Bytes that do not read back as a notification are ignored. A duration of 0 keeps it open until
// answered, and the same key sent again replaces the time-out.
void AgentStandIn::openNotification(const std::vector<std::uint8_t>& message) {
    const std::unique_ptr<vq::Container> read =
        vq::createMessage(message.data(), static_cast<std::uint32_t>(message.size()));
    const auto* notification = dynamic_cast<const vq::NotificationMsgStruct*>(read.get());
    if (notification == nullptr) return;
    std::optional<Clock::time_point> timeOut;
    if (notification->durationSeconds != 0) timeOut = Clock::now() + std::chrono::seconds(notification->durationSeconds);
    openNotifications_[os::wideToUtf8(notification->key)] = timeOut;
}

// Runs with lock_ held, called from takeDelivery and endTimedOutNotifications.
void AgentStandIn::endNotification(const std::string& key, const char* how) {
    // An answer to a notification that has timed out, or that the agent never sent, ends nothing.
    if (openNotifications_.erase(key) == 0) return;
    for (const Rule& rule : rules_) {
        if (rule.notification != key) continue;
        emit_({{"event", "rule"}, {"notification", key}, {"ended", how}, {"messages", rule.messages.size()}});
        for (const std::vector<std::uint8_t>& message : rule.messages) sendBytes(message, clientChannel_);
    }
}

void AgentStandIn::endTimedOutNotifications() {
    os::PlainLock guard(lock_);
    const Clock::time_point now = Clock::now();
    // Keys are gathered first because ending one erases it from the map and can send notifications
    // that add to it.
    std::vector<std::string> timedOut;
    for (const auto& [key, timeOut] : openNotifications_)
        if (timeOut && *timeOut <= now) timedOut.push_back(key);
    for (const std::string& key : timedOut) endNotification(key, TIMED_OUT);
}

// Empty lines are skipped and unparsable ones reported; false only when the request ends the
// agent.
bool AgentStandIn::controlLine(const std::string& line) {
    if (line.empty()) return true;
    const json request = json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
        emit_(error("a JSON object per line wanted"));
        return true;
    }
    return control(request);
}

bool AgentStandIn::control(const json& request) {
    // The lock covers the whole request, so deliveries wait until it is carried out.
    os::PlainLock guard(lock_);
    try {
        return carryOut(request);
    } catch (const json::exception& failure) {
        // A member of the wrong kind in a request is the script's mistake; the agent goes on.
        emit_(error(std::string("request not understood: ") + failure.what()));
        return true;
    }
}

// Successful configuring ops report "done"; a failed one reports only its error. "stop" returns
// false, and "send" reports the delivery instead.
bool AgentStandIn::carryOut(const json& request) {
    const std::string op = request.value("op", "");
    std::vector<std::uint8_t> bytes;
    std::string problem;
    if (op == "stop") {
        emit_({{"event", "stopping"}});
        return false;
    }
    if (op == "send") {
        if (!encodeMessage(request, bytes, problem)) {
            emit_(error("send: " + problem));
            return true;
        }
        // Without "channel", the message goes to the registered client, or nowhere when none is
        // registered.
        sendBytes(bytes, request.contains("channel") ? os::utf8ToWide(request["channel"].get<std::string>())
                                                      : clientChannel_);
        return true;
    }
    if (op == "set-shutdown-password") {
        // A request without "password" sets an empty password.
        shutdownPassword_ = request.value("password", "");
    } else if (op == "grant-access") {
        grantedAccess_ = request.value("access", std::uint16_t{0});
    } else if (op == "add-list-item") {
        // A missing "list" reads as -1 and is refused.
        const int list = request.value("list", -1);
        if (list != QUARANTINE && list != TRUSTEES && list != PROCESSES && list != CHARACTERISTICS) {
            emit_(error("add-list-item: list 0, 1, 2 or 4 wanted"));
            return true;
        }
        if (!encodeMessage(request, bytes, problem)) {
            emit_(error("add-list-item: " + problem));
            return true;
        }
        listItems_[static_cast<ListKind>(list)].push_back(bytes);
    } else if (op == "on") {
        // addRule has already reported its error, so no "done" follows.
        if (!addRule(request)) return true;
    } else if (op == "place-update") {
        if (!placeUpdate(request.value("path", ""), problem)) {
            emit_(error("place-update: " + problem));
            return true;
        }
    } else {
        emit_(error("unknown op \"" + op + "\""));
        return true;
    }
    emit_({{"event", "done"}, {"op", op}});
    return true;
}

// Copies UPDATE_INSTALLER_PROGRAM to `path`, replacing any file there, then adds execute
// permission to the host file behind it. An unreadable or empty installer fails before anything is
// written.
bool AgentStandIn::placeUpdate(const std::string& path, std::string& problem) {
    std::ifstream program(UPDATE_INSTALLER_PROGRAM, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        problem = "the update installer cannot be read";
        return false;
    }
    const std::wstring target = os::utf8ToWide(path);
    os::UniqueKernelHandle file(os::CreateFileW(target.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                                                os::FILE_ATTRIBUTE_NORMAL, nullptr));
    os::DWORD written = 0;
    if (!file || !os::WriteFile(file.get(), bytes.data(), static_cast<os::DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        problem = "\"" + path + "\" cannot be written (error " + std::to_string(os::GetLastError()) + ")";
        return false;
    }
    // Windows runs any program it may read; the host runs only files marked as programs, so the
    // downloaded file, found where the machine keeps it, is marked.
    wchar_t finalPath[os::MAX_PATH] = {};
    const os::DWORD length = os::GetFinalPathNameByHandleW(file.get(), finalPath, os::MAX_PATH, 0);
    // A path of MAX_PATH characters or more gives an empty string, which the check below refuses.
    const std::wstring final(finalPath, length < os::MAX_PATH ? length : 0);
    const char* root = std::getenv("OSLAYER_ROOT");
    // "\\?\X:\..." of drive X is <machine>/drive_x/...
    if (root == nullptr || final.size() < 7 || final[5] != L':' || final[4] < L'A' || final[4] > L'Y') {
        problem = "\"" + path + "\" is not on a drive of the machine";
        return false;
    }
    // Example: "\\?\C:\dir\file" maps to <root>/drive_c/dir/file; only drives A to Y are taken.
    std::string host = std::string(root) + "/drive_" + static_cast<char>(final[4] - L'A' + 'a');
    for (char c : os::wideToUtf8(final.substr(6))) host += c == '\\' ? '/' : c;
    std::error_code failed;
    // The execute bits are added to the existing permissions.
    std::filesystem::permissions(host, std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, failed);
    if (failed) {
        problem = "\"" + path + "\" cannot be marked as a program: " + failed.message();
        return false;
    }
    return true;
}

// Takes either a non-empty notification key with no command or action, or a command given as a
// class name or an unsigned type, plus an optional unsigned action and a non-empty "send" array.
// On any failure one error is emitted, the rule is not kept, and false is returned.
bool AgentStandIn::addRule(const json& request) {
    Rule rule;
    rule.command = request.value("command", json());
    if (request.contains("notification")) {
        const json key = request["notification"];
        if (!key.is_string() || key.get<std::string>().empty() || !rule.command.is_null() || request.contains("action")) {
            emit_(error("on: \"notification\" wanted, a notification's key, without \"command\" or \"action\""));
            return false;
        }
        rule.notification = key.get<std::string>();
    } else if (!rule.command.is_string() && !rule.command.is_number_unsigned()) {
        emit_(error("on: \"command\" wanted, a command's class name or type number"));
        return false;
    }
    if (request.contains("action")) {
        if (!request["action"].is_number_unsigned()) {
            emit_(error("on: \"action\" must be a number"));
            return false;
        }
        rule.action = request["action"].get<std::uint64_t>();
    }
    const json messages = request.value("send", json());
    if (!messages.is_array() || messages.empty()) {
        emit_(error("on: \"send\" wanted, an array of messages"));
        return false;
    }
    for (const json& form : messages) {
        std::vector<std::uint8_t> bytes;
        std::string problem;
        // Every message is encoded now, so a rule that is kept sends its bytes unchanged each time
        // it fires.
        if (!encodeMessage(form, bytes, problem)) {
            emit_(error("on: " + problem));
            return false;
        }
        rule.messages.push_back(std::move(bytes));
    }
    rules_.push_back(std::move(rule));
    return true;
}

}  // namespace agent
