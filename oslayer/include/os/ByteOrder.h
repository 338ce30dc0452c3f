#pragma once
// Integers as bytes in a given order, whatever the host's own: the one place where the system's
// wire and file formats (messages to the agent, the command device's records, the watcher's pipe,
// the daemon's requests, registry data, UTF-16LE text, PE images and version resources) are taken
// apart into bytes and put together again. Little-endian is the order of Windows and of nearly
// every format here; big-endian is the network order a few message fields travel in.
//
// `Byte` is any one-byte type, so the same calls serve byte vectors and byte strings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace os {

// The `width` low bytes of `value` (at most 8), least significant first.
template <class Byte>
void storeLittleEndian(Byte* out, std::uint64_t value, std::size_t width) {
    static_assert(sizeof(Byte) == 1, "bytes");
    for (std::size_t i = 0; i < width; ++i) out[i] = static_cast<Byte>((value >> (8 * i)) & 0xFF);
}

template <class Byte>
std::uint64_t loadLittleEndian(const Byte* in, std::size_t width) {
    static_assert(sizeof(Byte) == 1, "bytes");
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(in[i])) << (8 * i);
    return value;
}

// The `width` low bytes of `value` (at most 8), most significant first.
template <class Byte>
void storeBigEndian(Byte* out, std::uint64_t value, std::size_t width) {
    static_assert(sizeof(Byte) == 1, "bytes");
    for (std::size_t i = 0; i < width; ++i) out[width - 1 - i] = static_cast<Byte>((value >> (8 * i)) & 0xFF);
}

template <class Byte>
std::uint64_t loadBigEndian(const Byte* in, std::size_t width) {
    static_assert(sizeof(Byte) == 1, "bytes");
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<std::uint8_t>(in[i]);
    return value;
}

namespace detail {

// One statement per byte, without a loop: the compiler joins such a row of byte stores or loads
// into one store or load of the whole integer, which it does not do for a loop of eight.
template <class Byte, std::size_t... Index>
void storeLittleEndianBytes(Byte* out, std::uint64_t value, std::index_sequence<Index...>) {
    ((out[Index] = static_cast<Byte>((value >> (8 * Index)) & 0xFF)), ...);
}

template <class Byte, std::size_t... Index>
std::uint64_t loadLittleEndianBytes(const Byte* in, std::index_sequence<Index...>) {
    return ((static_cast<std::uint64_t>(static_cast<std::uint8_t>(in[Index])) << (8 * Index)) | ...);
}

}  // namespace detail

// An integer of a fixed width, little-endian: `storeLittleEndian(out, std::uint16_t{x})`,
// `loadLittleEndian<std::int32_t>(in)`.
template <class Integer, class Byte>
void storeLittleEndian(Byte* out, Integer value) {
    static_assert(std::is_integral_v<Integer>, "an integer");
    static_assert(sizeof(Byte) == 1, "bytes");
    detail::storeLittleEndianBytes(out, static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<Integer>>(value)),
                                   std::make_index_sequence<sizeof(Integer)>());
}

template <class Integer, class Byte>
Integer loadLittleEndian(const Byte* in) {
    static_assert(std::is_integral_v<Integer>, "an integer");
    static_assert(sizeof(Byte) == 1, "bytes");
    return static_cast<Integer>(static_cast<std::make_unsigned_t<Integer>>(
        detail::loadLittleEndianBytes(in, std::make_index_sequence<sizeof(Integer)>())));
}

// The WORD and DWORD fields of Windows' own formats (PE images, resources), which are little-endian.
template <class Byte>
std::uint16_t loadWord(const Byte* in) {
    return loadLittleEndian<std::uint16_t>(in);
}

template <class Byte>
std::uint32_t loadDword(const Byte* in) {
    return loadLittleEndian<std::uint32_t>(in);
}

// Appends an integer of its own width, little-endian, to a byte string.
template <class Integer>
void appendLittleEndian(std::string& bytes, Integer value) {
    char out[sizeof(Integer)];
    storeLittleEndian(out, value);
    bytes.append(out, sizeof out);
}

template <class Integer>
std::string littleEndianBytes(Integer value) {
    std::string bytes;
    appendLittleEndian(bytes, value);
    return bytes;
}

}  // namespace os
