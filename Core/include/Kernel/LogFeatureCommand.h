#pragma once
// The command programs' log-feature command: asks the agent to write the information of one of its
// features to a log file.
#include <cstdint>
#include <string>

#include "Kernel/Container.h"
#include "Kernel/MessageTypes.h"

namespace vq {

class LogFeatureInfoXCmdMsgStruct : public Container {
public:
    LogFeatureInfoXCmdMsgStruct() : Container(CommandType::LogFeatureInfo, layoutVersion(2)) {}
    // Header, then the time (only its low 32 bits travel), the feature id, the encoded password and
    // the file name.
    std::uint32_t serialize(SerializeMode mode) override;

    std::int64_t time = 0;  // seconds since 1970, UTC, when the command was built
    std::uint16_t featureId = 0;
    std::wstring password;  // as ExternCmdChannel::encodePassword gives it
    std::wstring fileName;
};

}  // namespace vq
