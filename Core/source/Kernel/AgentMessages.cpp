#include "Kernel/AgentMessages.h"

namespace vq {

namespace {

// The k-th field of a layout exists from layout k on; in an older layout it takes `absent`.
template <class T, class Default>
std::uint32_t fieldFromLayout(Container& message, SerializeMode mode, std::uint16_t version,
                              std::uint16_t layout, T& field, const Default& absent) {
    if (version >= layoutVersion(layout)) {
        return message.serializeField(mode, field);
    }
    field = static_cast<T>(absent);
    return 0;
}

}  // namespace

std::uint32_t AgentReadyMsgStruct::serializeVersion(SerializeMode mode, std::uint16_t version) {
    // A legacy message (version 0) has none of the fields; a newer layout than ours has all of
    // them, and whatever follows is left unread.
    std::uint32_t count = Container::serialize(mode);
    count += fieldFromLayout(*this, mode, version, 1, number1, 0);
    count += fieldFromLayout(*this, mode, version, 2, flag1, 1);
    count += fieldFromLayout(*this, mode, version, 3, number2, 0);
    count += fieldFromLayout(*this, mode, version, 4, text1, L"[unknown]");
    return count;
}

}  // namespace vq
