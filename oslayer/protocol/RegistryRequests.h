/*
 * Describes each request of the registry facility as a struct: its kind, its fields and the fields
 * of its reply. Each fields template calls `field` on the members in wire order, and the client
 * and the daemon both read and write by that one template. Reordering, adding or removing a
 * `field` call therefore changes the bytes on the wire, which both ends must agree on. A key is
 * named by a KeyReference: a predefined root, or the id and rights that an earlier open or create
 * reply returned. Replies are either their own struct, NoFields (only the status) or ValueData.
 */
#pragma once
// The registry's requests, each with its fields and its reply's (MessageCoding.h).
#include <cstdint>
#include <string>

#include "protocol/MessageCoding.h"

namespace os::protocol {

// The key a request refers to: a predefined root (its HKEY value), or a key opened before (root 0)
// with the rights it was opened with.
struct KeyReference {
    std::uint32_t predefinedRoot = 0;
    // Read when predefinedRoot is 0: the id taken from an earlier RegOpenKeyRequest::Reply or
    // RegCreateKeyRequest::Reply.
    std::int64_t id = 0;
    // The rights that same reply returned, sent back with every later request on the key.
    std::uint32_t grantedRights = 0;
    // A nested struct is written as its own fields in place, so a reference costs 4 + 8 + 4 bytes
    // inside its request.
    template <class Field> void fields(Field&& field) { field(predefinedRoot); field(id); field(grantedRights); }
};

struct RegOpenKeyRequest {
    static constexpr RequestKind KIND = RequestKind::RegOpenKey;
    KeyReference key;
    std::wstring subKey;
    // The rights asked for; the reply's grantedRights tells what the caller gets to store in its
    // KeyReference.
    std::uint32_t desiredAccess = 0;
    template <class Field> void fields(Field&& field) { field(key); field(subKey); field(desiredAccess); }

    struct Reply {
        // Together with grantedRights, this is copied into the KeyReference of later requests on
        // the new key.
        std::int64_t id = 0;
        std::uint32_t grantedRights = 0;
        template <class Field> void fields(Field&& field) { field(id); field(grantedRights); }
    };
};

struct RegCreateKeyRequest {
    static constexpr RequestKind KIND = RequestKind::RegCreateKey;
    KeyReference key;
    std::wstring subKey;
    std::wstring keyClass;
    std::uint32_t desiredAccess = 0;
    // The security descriptor a new key is made with (Security.h): with `hasAccess` 0, none, and
    // the key takes over its parent's.
    std::uint32_t hasAccess = 0;
    // The three access masks below are meaningful only when hasAccess is nonzero, but all three
    // are always written.
    std::uint32_t accessSystem = 0;
    std::uint32_t accessAdministrators = 0;
    std::uint32_t accessUsers = 0;
    template <class Field> void fields(Field&& field) {
        field(key); field(subKey); field(keyClass); field(desiredAccess);
        field(hasAccess); field(accessSystem); field(accessAdministrators); field(accessUsers);
    }

    struct Reply {
        std::int64_t id = 0;
        std::uint32_t grantedRights = 0;
        std::uint32_t disposition = 0;
        template <class Field> void fields(Field&& field) { field(id); field(grantedRights); field(disposition); }
    };
};

struct RegDeleteKeyRequest {
    static constexpr RequestKind KIND = RequestKind::RegDeleteKey;
    KeyReference key;
    std::wstring subKey;
    std::uint32_t viewFlags = 0;
    template <class Field> void fields(Field&& field) { field(key); field(subKey); field(viewFlags); }
    using Reply = NoFields;
};

// A value as it is stored: its type and its data bytes.
struct ValueData {
    std::uint32_t type = 0;
    // Raw bytes held in a std::string, not text; Protocol.h puts the largest value at 1 MiB,
    // inside MAX_FRAME_SIZE.
    std::string data;
    template <class Field> void fields(Field&& field) { field(type); field(data); }
};

struct RegQueryValueRequest {
    static constexpr RequestKind KIND = RequestKind::RegQueryValue;
    KeyReference key;
    std::wstring name;
    template <class Field> void fields(Field&& field) { field(key); field(name); }
    using Reply = ValueData;
};

struct RegSetValueRequest {
    static constexpr RequestKind KIND = RequestKind::RegSetValue;
    KeyReference key;
    std::wstring name;
    // Written as its type and then its bytes, directly after the name.
    ValueData value;
    template <class Field> void fields(Field&& field) { field(key); field(name); field(value); }
    using Reply = NoFields;
};

struct RegDeleteValueRequest {
    static constexpr RequestKind KIND = RequestKind::RegDeleteValue;
    KeyReference key;
    std::wstring name;
    template <class Field> void fields(Field&& field) { field(key); field(name); }
    using Reply = NoFields;
};

struct RegEnumKeyRequest {
    static constexpr RequestKind KIND = RequestKind::RegEnumKey;
    KeyReference key;
    // The position asked for; a client lists a key by asking for index 0, 1, 2 and so on.
    std::uint32_t index = 0;
    template <class Field> void fields(Field&& field) { field(key); field(index); }

    struct Reply {
        std::wstring name;
        std::wstring keyClass;
        std::uint64_t lastWriteTime = 0;  // FILETIME ticks
        template <class Field> void fields(Field&& field) { field(name); field(keyClass); field(lastWriteTime); }
    };
};

struct RegEnumValueRequest {
    static constexpr RequestKind KIND = RequestKind::RegEnumValue;
    KeyReference key;
    std::uint32_t index = 0;
    template <class Field> void fields(Field&& field) { field(key); field(index); }

    struct Reply {
        std::wstring name;
        ValueData value;
        template <class Field> void fields(Field&& field) { field(name); field(value); }
    };
};

struct RegQueryInfoKeyRequest {
    static constexpr RequestKind KIND = RequestKind::RegQueryInfoKey;
    KeyReference key;
    // The only field is the key itself, because the reply describes the key as a whole.
    template <class Field> void fields(Field&& field) { field(key); }

    // Lengths in characters, the largest data in bytes.
    struct Reply {
        std::wstring keyClass;
        std::uint32_t subKeys = 0;
        std::uint32_t maxSubKeyLength = 0;
        std::uint32_t maxClassLength = 0;
        std::uint32_t values = 0;
        std::uint32_t maxValueNameLength = 0;
        std::uint32_t maxValueDataSize = 0;
        std::uint64_t lastWriteTime = 0;  // FILETIME ticks
        template <class Field> void fields(Field&& field) {
            field(keyClass); field(subKeys); field(maxSubKeyLength); field(maxClassLength); field(values);
            field(maxValueNameLength); field(maxValueDataSize); field(lastWriteTime);
        }
    };
};

}  // namespace os::protocol
