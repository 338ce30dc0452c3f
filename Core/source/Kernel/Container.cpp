/*
 * A message container that writes and reads its header (version, sender id, type) and then its
 * fields through one shared packager; each field overload hands its field to the packager's
 * routine for that type. Reading lends the received bytes to the packager for a single unpack call
 * and takes them back when it ends. A legacy message, whose first word is below kVersionBase,
 * carries only its type before the fields.
 */
#include "Kernel/Container.h"

#include "utility/StringConversion.h"

namespace vq {

namespace {

// Lends received bytes to a packager for one read pass, and takes them back however it ends.
class BorrowedBytes {
public:
    BorrowedBytes(CPackager& packager, const std::uint8_t* bytes, std::uint32_t length)
        : packager_(packager) {
        packager_.borrow(bytes, length);
    }
    ~BorrowedBytes() { packager_.endBorrow(); }
    BorrowedBytes(const BorrowedBytes&) = delete;
    BorrowedBytes& operator=(const BorrowedBytes&) = delete;

private:
    CPackager& packager_;
};

}  // namespace

Container::Container() : Container(0, 0) {}

Container::Container(std::uint16_t type, std::uint16_t version)
    : type_(type), version_(version), packager_(std::make_shared<CPackager>()) {}

std::uint32_t Container::serialize(SerializeMode mode) {
    std::uint32_t count = serializeField(mode, version_);
    // Example: a first word of 5 that is below kVersionBase reads as type 5 with version 0 and
    // sender 0, and no sender or type word is read. This applies only on Read and only when that
    // word was read.
    if (mode == SerializeMode::Read && count != 0 && version_ < kVersionBase) {
        // The legacy form: the first word is the type, and nothing else precedes the fields.
        type_ = version_;
        version_ = 0;
        senderId_ = 0;
        return count;
    }
    count += serializeField(mode, senderId_);
    count += serializeField(mode, type_);
    return count;
}

std::wstring Container::toString() const {
    return L"type=" + toWString(static_cast<std::uint32_t>(type_));
}

std::uint32_t Container::serializeVersion(SerializeMode, std::uint16_t) {
    return 0;
}

std::uint32_t Container::pack() {
    packager_->prepare(*this);
    // The result is the packed length; a result of 0 makes sendMessage send nothing.
    return packager_->pack(*this);
}

const std::uint8_t* Container::getBuffer() const {
    return packager_->data();
}

std::uint32_t Container::unpackFrom(const std::uint8_t* bytes, std::uint32_t length,
                                    bool sameVersion, std::uint16_t version) {
    // The guard ends the borrow when unpack returns or throws, so the packager keeps no pointer
    // into the caller's bytes afterwards.
    BorrowedBytes borrowed(*packager_, bytes, length);
    return packager_->unpack(*this, true, sameVersion, version);
}

std::uint32_t Container::deserialize(const std::uint8_t* bytes, std::uint32_t length,
                                     std::uint16_t version) {
    // sameVersion is true only when the given version equals this container's own version_.
    return unpackFrom(bytes, length, version == version_, version);
}

std::uint32_t Container::serializeField(SerializeMode mode, double& field, FieldKind kind) {
    return packager_->floatField(mode, field, kind);
}

std::uint32_t Container::serializeField(SerializeMode mode, float& field, FieldKind kind) {
    // A float travels as a double. On Read it is narrowed back only when a field was read, so a
    // failed read leaves the field unchanged.
    double value = field;
    const std::uint32_t count = packager_->floatField(mode, value, kind);
    if (mode == SerializeMode::Read && count != 0) {
        field = static_cast<float>(value);
    }
    return count;
}

std::uint32_t Container::serializeField(SerializeMode mode, std::wstring& field, FieldKind kind) {
    return packager_->wideTextField(mode, field, kind);
}

std::uint32_t Container::serializeField(SerializeMode mode, std::string& field, FieldKind kind) {
    return packager_->narrowTextField(mode, field, kind);
}

std::uint32_t Container::serializeField(SerializeMode mode, RawField field) {
    return packager_->rawField(mode, field.bytes, field.length);
}

}  // namespace vq
