#pragma once
// The registry as clients see it: predefined roots, key paths, the 32- and 64-bit views and the
// access of the caller's account, over the keys of the RegistryStore. Every operation answers with
// the Win32 code the registry function of Windows gives.
//
// Roots: HKEY_LOCAL_MACHINE and HKEY_USERS are the two hives; HKEY_CURRENT_USER is the caller's
// hive HKEY_USERS\<SID> (made on first use); HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
//
// Views: on a 64-bit machine the 32-bit view (KEY_WOW64_32KEY) shows HKEY_LOCAL_MACHINE\SOFTWARE as
// SOFTWARE\Wow6432Node; a path that names Wow6432Node itself is not redirected twice. The 64-bit
// view, and every view of a 32-bit machine, shows the keys as they are. The client chooses the view
// (the layer's programs ask for the 32-bit one by default).
#include <string>

#include "protocol/RegistryRequests.h"
#include "RegistryStore.h"
#include "os/Registry.h"

namespace os::daemon {

class Session;

// A key a request refers to: a predefined root (its HKEY value), or a key opened before, with the
// rights it was opened with.
using KeyReference = protocol::KeyReference;

struct OpenedKey {
    KeyId id = 0;
    REGSAM grantedRights = 0;
    DWORD disposition = 0;
};

class RegistryTree {
public:
    // Makes the keys every Windows machine has, and the system account's hive.
    RegistryTree(RegistryStore& store, bool machineIs64Bit);

    DWORD openKey(const Session& session, const KeyReference& parent, const std::wstring& subKey, REGSAM desired,
                  OpenedKey& opened);
    // A key made new gets `access` when given (its security descriptor), else its parent's.
    DWORD createKey(const Session& session, const KeyReference& parent, const std::wstring& subKey,
                    const std::wstring& keyClass, const std::optional<KeyAccess>& access, REGSAM desired,
                    OpenedKey& opened);
    DWORD deleteKey(const Session& session, const KeyReference& parent, const std::wstring& subKey, REGSAM viewFlags);

    DWORD queryValue(const Session& session, const KeyReference& key, const std::wstring& name, ValueRecord& value);
    DWORD setValue(const Session& session, const KeyReference& key, const ValueRecord& value);
    DWORD deleteValue(const Session& session, const KeyReference& key, const std::wstring& name);
    DWORD enumKey(const Session& session, const KeyReference& key, DWORD index, KeyRecord& subkey);
    DWORD enumValue(const Session& session, const KeyReference& key, DWORD index, ValueRecord& value);
    DWORD queryInfo(const Session& session, const KeyReference& key, KeyInfo& info);

private:
    enum class Walk { Open, Create };

    // The account's hive HKEY_USERS\<SID>, made when missing: a user's hive appears the first time
    // the user's programs touch it, as at a first logon.
    KeyId userHive(uid_t uid);
    // The key a reference names, for the session's account.
    DWORD start(const Session& session, const KeyReference& reference, KeyRecord& key);
    // Follows a subkey path from `parent` in the view `viewFlags` names; in Create mode missing keys
    // are made (the last one with `keyClass` and `access`), and `created` tells whether the last key
    // is new.
    DWORD walk(const Session& session, const KeyReference& parent, const std::wstring& subKey, REGSAM viewFlags,
               Walk mode, const std::wstring& keyClass, const std::optional<KeyAccess>& access, KeyRecord& key,
               bool& created);
    // Moves `key` to its subkey `name`.
    DWORD step(const Session& session, KeyRecord& key, const std::wstring& name, Walk mode,
               const std::wstring& keyClass, const std::optional<KeyAccess>& access, bool& created);
    // In the 32-bit view, moves `key` from HKEY_LOCAL_MACHINE\SOFTWARE into its Wow6432Node, unless
    // the path goes on into Wow6432Node itself (`next`: the following name, or null at the end).
    DWORD redirect(const Session& session, KeyRecord& key, const std::wstring* next, bool view32, Walk mode,
                   bool& created);
    // The rights to grant for `rights` (mapped by keyRightsOf), or 5.
    DWORD grant(const Session& session, const KeyRecord& key, REGSAM rights, REGSAM& granted);
    // Checks that `reference` was opened with `needed` and that its account still may use them.
    DWORD usable(const Session& session, const KeyReference& reference, REGSAM needed, KeyRecord& key);
    // Tops of hives cannot be deleted.
    bool isProtected(const KeyRecord& key);

    RegistryStore& store_;
    bool machineIs64Bit_;
    KeyId machineHive_;
    KeyId usersHive_;
};

}  // namespace os::daemon
