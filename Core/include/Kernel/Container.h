#pragma once
// The base of every message and command exchanged with the agent: a six-byte header (version,
// sender id, type) followed by the class's fields in its order, without tags.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Kernel/Packager.h"

namespace vq {

// Versions count the layouts of a class from 1: the first layout travels as 30001.
constexpr std::uint16_t kVersionBase = 30000;
constexpr std::uint16_t layoutVersion(std::uint16_t layout) {
    return static_cast<std::uint16_t>(kVersionBase + layout);
}

// A raw block whose length another field carries; `length` 0 means the block is absent.
struct RawField {
    std::vector<std::uint8_t>& bytes;
    std::uint32_t length;
};

class Container {
public:
    // Type 0, version 0: list elements and the factory's header probe.
    Container();
    Container(std::uint16_t type, std::uint16_t version);
    // Copies share the packager, not its buffer: two copies must not be packed or read at once.
    // Moving a message moves its fields and shares the packager too (there is no move of its own),
    // so an object moved from still has one.
    Container(const Container&) = default;
    Container& operator=(const Container&) = default;
    virtual ~Container() = default;

    // Header, then the class's fields in its order; the byte count of the pass.
    virtual std::uint32_t serialize(SerializeMode mode);
    // "type=" and the type in decimal. Fields stay out of it: some carry secrets.
    virtual std::wstring toString() const;
    // The pass for a layout of another version. 0: this class cannot read that version.
    virtual std::uint32_t serializeVersion(SerializeMode mode, std::uint16_t version);

    // Size pass, buffer, write pass; the number of bytes written (0 on failure), which `getBuffer`
    // then holds from offset 0.
    std::uint32_t pack();
    const std::uint8_t* getBuffer() const;
    // Reads the object from received bytes (only the first `length` of them); non-zero when read.
    std::uint32_t unpackFrom(const std::uint8_t* bytes, std::uint32_t length, bool sameVersion,
                             std::uint16_t version);
    // unpackFrom, through `serialize` when `version` is the object's own.
    std::uint32_t deserialize(const std::uint8_t* bytes, std::uint32_t length,
                              std::uint16_t version);

    std::uint16_t getType() const { return type_; }
    std::uint16_t getVersion() const { return version_; }
    std::uint16_t getSenderId() const { return senderId_; }
    void setSenderId(std::uint16_t senderId) { senderId_ = senderId; }
    const std::shared_ptr<CPackager>& getPackager() const { return packager_; }
    // List elements are read and written through their owner's packager.
    void setPackager(const std::shared_ptr<CPackager>& packager) { packager_ = packager; }

    // One field in one pass; the field's byte count. The kind defaults to the one the field's
    // type travels as; integers take any integer kind (narrowed or widened on the way).
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    std::uint32_t serializeField(SerializeMode mode, T& field, FieldKind kind = integerKind<T>()) {
        std::uint64_t value = static_cast<std::uint64_t>(field);
        std::uint32_t count = packager_->integerField(mode, value, kind);
        if (mode == SerializeMode::Read && count != 0) {
            field = static_cast<T>(value);
        }
        return count;
    }
    std::uint32_t serializeField(SerializeMode mode, double& field,
                                 FieldKind kind = FieldKind::Float64);
    std::uint32_t serializeField(SerializeMode mode, float& field,
                                 FieldKind kind = FieldKind::Float32);
    std::uint32_t serializeField(SerializeMode mode, std::wstring& field,
                                 FieldKind kind = FieldKind::WideText);
    std::uint32_t serializeField(SerializeMode mode, std::string& field,
                                 FieldKind kind = FieldKind::NarrowText);
    std::uint32_t serializeField(SerializeMode mode, RawField field);
    // A list: the element count, then each element's own fields (no header) in list order.
    // Reading appends to the list.
    template <class Element, std::enable_if_t<std::is_base_of_v<Container, Element>, int> = 0>
    std::uint32_t serializeField(SerializeMode mode, std::vector<Element>& list);

private:
    template <class T>
    static constexpr FieldKind integerKind() {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        switch (sizeof(T)) {
            case 1: return FieldKind::UInt8;
            case 2: return FieldKind::UInt16;
            case 4: return FieldKind::UInt32;
            default: return FieldKind::UInt64;
        }
    }

    std::uint16_t type_;
    std::uint16_t version_;
    std::uint16_t senderId_ = 0;
    std::shared_ptr<CPackager> packager_;
};

template <class Element, std::enable_if_t<std::is_base_of_v<Container, Element>, int>>
std::uint32_t Container::serializeField(SerializeMode mode, std::vector<Element>& list) {
    // One element record serves as the reader of every element, as the measure of the smallest
    // one, and is copied into the list after each read.
    Element element;
    element.setPackager(packager_);
    std::uint32_t count = static_cast<std::uint32_t>(list.size());
    std::uint32_t total = packager_->listCount(mode, count, element.serialize(SerializeMode::Size));
    if (mode != SerializeMode::Read) {
        for (Element& item : list) {
            // Elements keep the owner's packager from one pass to the next; handing it over again
            // would cost two atomic count changes per element and pass.
            if (item.getPackager() != packager_) {
                item.setPackager(packager_);
            }
            total += item.serialize(mode);
        }
        return total;
    }
    // The count is bounded by the bytes left, so reserving for it is safe.
    list.reserve(list.size() + count);
    for (std::uint32_t i = 0; i < count && !packager_->failed(); ++i) {
        total += element.serialize(mode);
        if (!packager_->failed()) {
            // The next read sets every field again.
            list.push_back(std::move(element));
        }
    }
    return total;
}

}  // namespace vq
