#pragma once
// Containers described by their field list. A class names its fields once, in wire order, in
//
//     template <class Field> void fields(Field&& field) { field(a); field(b); ... }
//
// and every pass (size, write, read) walks that list after whatever its base serialises. A field
// is a member of a type `Container::serializeField` takes, a `RawField`, or a list of elements.
#include <cstdint>
#include <vector>

#include "Kernel/Container.h"

namespace vq {

template <class Derived, class Base = Container>
class FieldList : public Base {
public:
    using Base::Base;

    std::uint32_t serialize(SerializeMode mode) override {
        std::uint32_t count = Base::serialize(mode);
        static_cast<Derived&>(*this).fields(
            [this, mode, &count](auto&& field) { count += this->serializeField(mode, field); });
        return count;
    }
};

// An element of a list: a container that travels without a header, as its fields only.
class ElementRecord : public Container {
public:
    std::uint32_t serialize(SerializeMode) override { return 0; }
};

// A container that also owns an ordered list of element records. The list is a field of its
// owner's field list and stands where the owner names `elements`.
template <class Element>
class CDynamicContainer : public Container {
public:
    using Container::Container;

    // The list alone: its count, then every element.
    virtual std::uint32_t serializeList(SerializeMode mode) {
        return serializeField(mode, elements);
    }

    std::vector<Element> elements;
};

}  // namespace vq
