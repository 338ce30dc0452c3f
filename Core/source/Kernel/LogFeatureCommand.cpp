/*
 * Adds time (forced to 32 bits), then featureId, password and fileName after the base container's
 * fields, in that order, and sums the byte counts of every field.
 */
#include "Kernel/LogFeatureCommand.h"

namespace vq {

std::uint32_t LogFeatureInfoXCmdMsgStruct::serialize(SerializeMode mode) {
    std::uint32_t count = Container::serialize(mode);
    count += serializeField(mode, time, FieldKind::UInt32);
    count += serializeField(mode, featureId);
    count += serializeField(mode, password);
    count += serializeField(mode, fileName);
    return count;
}

}  // namespace vq
