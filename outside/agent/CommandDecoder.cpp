/*
 * Turns one command body into a JSON report. The six-byte header's three little-endian words give
 * the version, sender and type, and the type picks a reader from a fixed table. That reader
 * deserializes the whole body into the matching command struct and lists its fields in wire order.
 * A type missing from the table, or a deserialize that does not consume every byte, leaves the
 * name null and adds no fields. The hex helpers convert bytes to lower-case text and back.
 */
#include "agent/CommandDecoder.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "Kernel/LogFeatureCommand.h"
#include "Kernel/UICommands.h"
#include "os/Text.h"
#include "utility/HexText.h"

namespace agent {

namespace {

using nlohmann::json;

// Wide-string fields are reported as UTF-8 text.
json valueOf(const std::wstring& text) { return os::wideToUtf8(text); }

template <class T>
json valueOf(const T& number) {
    // Any other field type must be an integer, so a field of some other kind fails to compile here
    // rather than becoming an arbitrary JSON value.
    static_assert(std::is_integral_v<T>, "commands carry numbers and texts");
    return number;
}

template <class Command>
json fieldsOf(Command& command) {
    json fields = json::array();
    // Only commands that derive from vq::FieldList expose fields(), and the others report an empty
    // array.
    if constexpr (std::is_base_of_v<vq::FieldList<Command>, Command>)
        command.fields([&fields](auto& field) { fields.push_back(valueOf(field)); });
    return fields;
}

// This non-template overload wins for the log-feature command, which lists time, feature id,
// password and file name by hand in that order.
json fieldsOf(vq::LogFeatureInfoXCmdMsgStruct& command) {
    // Only the time's low 32 bits travel.
    return json::array({static_cast<std::uint32_t>(command.time), command.featureId, valueOf(command.password),
                        valueOf(command.fileName)});
}

struct Reader {
    const char* name;
    std::function<std::optional<json>(const std::vector<std::uint8_t>&, std::uint16_t)> read;
};

template <class Command>
Reader readerOf(const char* name) {
    return Reader{name, [](const std::vector<std::uint8_t>& bytes, std::uint16_t version) -> std::optional<json> {
                      Command command;
                      const auto length = static_cast<std::uint32_t>(bytes.size());
                      // A fresh command is built on each call, and any return other than the full
                      // body length counts as a failed read, so decodeCommand keeps the null name.
                      if (command.deserialize(bytes.data(), length, version) != length) return std::nullopt;
                      return fieldsOf(command);
                  }};
}

const std::map<std::uint16_t, Reader>& readers() {
    using namespace vq;
    // Built once on first use, and each entry's string is what the report's "name" carries.
    static const std::map<std::uint16_t, Reader> table = {
        {CommandType::Shutdown, readerOf<ShutdownXCmdMsgStruct>("ShutdownXCmdMsgStruct")},
        {CommandType::LogFeatureInfo, readerOf<LogFeatureInfoXCmdMsgStruct>("LogFeatureInfoXCmdMsgStruct")},
        {CommandType::Reboot, readerOf<UIRebootXCmdMsgStruct>("UIRebootXCmdMsgStruct")},
        {CommandType::RequestInfo, readerOf<UIRequestInfoXCmdMsgStruct>("UIRequestInfoXCmdMsgStruct")},
        {CommandType::ProcessTrustee, readerOf<UIProcessTrusteeXCmdMsgStruct>("UIProcessTrusteeXCmdMsgStruct")},
        {CommandType::ProcessRid, readerOf<UIProcessRidXCmdMsgStruct>("UIProcessRidXCmdMsgStruct")},
        {CommandType::ProcessProcess, readerOf<UIProcessProcessXCmdMsgStruct>("UIProcessProcessXCmdMsgStruct")},
        {CommandType::ProcessDetectedNode,
         readerOf<UIProcessDetectedNodeXCmdMsgStruct>("UIProcessDetectedNodeXCmdMsgStruct")},
        {CommandType::AutoremoveStatus, readerOf<UIAutoremoveStatusXCmdMsgStruct>("UIAutoremoveStatusXCmdMsgStruct")},
        {CommandType::RebootLater, readerOf<UIRebootLaterXCmdMsgStruct>("UIRebootLaterXCmdMsgStruct")},
        {CommandType::CheckForUpdate, readerOf<UICheckForUpdateXCmdMsgStruct>("UICheckForUpdateXCmdMsgStruct")},
        {CommandType::DownloadUpdate, readerOf<UIDownloadUpdateXCmdMsgStruct>("UIDownloadUpdateXCmdMsgStruct")},
        {CommandType::UIStatus, readerOf<UIStatusXCmdMsgStruct>("UIStatusXCmdMsgStruct")},
        {CommandType::ProcessNotification,
         readerOf<UIProcessNotificationXCmdMsgStruct>("UIProcessNotificationXCmdMsgStruct")},
        {CommandType::SubmitCustomerFolder,
         readerOf<UISubmitCustomerFolderXCmdMsgStruct>("UISubmitCustomerFolderXCmdMsgStruct")},
        {CommandType::CancelUpdate, readerOf<UICancelUpdateXCmdMsgStruct>("UICancelUpdateXCmdMsgStruct")},
    };
    return table;
}

std::uint16_t word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Little-endian, so bytes 0x34, 0x12 give 0x1234, and the caller must have checked that at + 1
    // is within the vector.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

json decodeCommand(const std::vector<std::uint8_t>& bytes) {
    json command = {{"name", nullptr}, {"hex", toHex(bytes)}};
    constexpr std::size_t HEADER_BYTES = 6;
    // Anything shorter than version, sender and type is reported with only its hex and a null
    // name.
    if (bytes.size() < HEADER_BYTES) return command;
    const std::uint16_t version = word(bytes, 0);
    const std::uint16_t type = word(bytes, 4);
    command["version"] = version;
    command["sender"] = word(bytes, 2);
    command["type"] = type;
    auto reader = readers().find(type);
    if (reader == readers().end()) return command;
    // The reader gets the whole command, header included, together with the version read from it.
    if (std::optional<json> fields = reader->second.read(bytes, version)) {
        command["name"] = reader->second.name;
        command["fields"] = *fields;
    }
    return command;
}

std::string toHex(const std::vector<std::uint8_t>& bytes) {
    return os::wideToUtf8(vq::toLowerHex(bytes.data(), bytes.size()));
}

bool fromHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    // An odd length or any non-hex pair rejects the whole text and leaves `bytes` untouched,
    // because the result is moved in only at the end.
    if (text.size() % 2 != 0) return false;
    std::vector<std::uint8_t> result;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        // Both cases are accepted, so "0aFF" gives 0x0A, 0xFF.
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        result.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    bytes = std::move(result);
    return true;
}

}  // namespace agent
