/*
 * Carries out the reg subcommands through the os layer's registry functions. runRegistryCommand
 * picks an operation by name and parses the key text into a root handle, a wide subkey and the
 * name to print. It hands the remaining words to query, add, add-guarded or delete. Every registry
 * status passes through check, which turns a refusal into a runtime_error naming the key or value
 * with the system's text and code. Each completed write prints the system's text for success.
 */
#include "RegistryCommand.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "RegistryData.h"
#include "ToolErrors.h"
#include "os/Errors.h"
#include "os/Registry.h"
#include "os/Security.h"
#include "os/System.h"
#include "os/Text.h"

namespace machinetool {

namespace {

// One entry per root, with its short and long name; a key text may begin with either, in any case.
struct Root {
    const char* shortName;
    const char* longName;
    os::HKEY key;
};

const Root ROOTS[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", os::HKEY_LOCAL_MACHINE},
    {"HKCU", "HKEY_CURRENT_USER", os::HKEY_CURRENT_USER},
    {"HKCR", "HKEY_CLASSES_ROOT", os::HKEY_CLASSES_ROOT},
    {"HKU", "HKEY_USERS", os::HKEY_USERS},
};

// reg.exe's layout of a value line, and its name for the value without a name.
const char VALUE_INDENT[] = "    ";
const char COLUMN_GAP[] = "    ";
// Printed in place of an empty value name, both in value lines and in error texts.
const char DEFAULT_VALUE_NAME[] = "(Default)";

struct KeyPath {
    os::HKEY root;
    std::wstring subKey;  // below the root; empty for the root itself
    std::string name;     // as printed: the root's long name, then the path below it
};

// Everything before the first backslash is the root, and the rest is the subkey. Example:
// hkcu\Software\X gives HKEY_CURRENT_USER, the subkey Software\X and the name
// HKEY_CURRENT_USER\Software\X. HKLM alone gives the root with an empty subkey.
KeyPath parseKeyPath(const std::string& text) {
    const std::size_t separator = text.find('\\');
    const std::wstring rootName = os::utf8ToWide(text.substr(0, separator));
    const std::string below = separator == std::string::npos ? std::string() : text.substr(separator + 1);
    for (const Root& root : ROOTS) {
        if (os::equalsNoCase(rootName, os::utf8ToWide(root.shortName)) ||
            os::equalsNoCase(rootName, os::utf8ToWide(root.longName)))
            return {root.key, os::utf8ToWide(below), root.longName + (below.empty() ? std::string() : "\\" + below)};
    }
    // Reached only when no root matched, so an unknown root is a usage error rather than a
    // registry error.
    throw UsageError("a key begins with HKLM, HKCU, HKCR or HKU, or their long names: " + text);
}

// The registry refused: the text names what was asked for and gives the system's text and code.
void check(os::LONG status, const std::string& what) {
    if (status != os::ERROR_SUCCESS) throw std::runtime_error(what + ": " + systemErrorText(status));
}

std::string valueLabel(const KeyPath& key, const std::string& valueName) {
    return key.name + ", value " + (valueName.empty() ? DEFAULT_VALUE_NAME : valueName);
}

void printValue(const std::wstring& name, os::DWORD type, const std::string& bytes) {
    std::cout << VALUE_INDENT << (name.empty() ? DEFAULT_VALUE_NAME : os::wideToUtf8(name)) << COLUMN_GAP
              << valueTypeName(type) << COLUMN_GAP << valueDataText(type, bytes) << "\n";
}

void queryValue(const KeyPath& path, const os::UniqueRegistryKey& key, const std::string& valueName) {
    const std::wstring name = os::utf8ToWide(valueName);
    os::DWORD type = 0;
    os::DWORD size = 0;
    // The first call passes no buffer and learns the value's type and size. The second fills a
    // buffer of that size, and size then holds the bytes written, which the resize keeps.
    check(os::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size), valueLabel(path, valueName));
    std::string bytes(size, '\0');
    check(os::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<os::BYTE*>(bytes.data()),
                               &size),
          valueLabel(path, valueName));
    bytes.resize(size);
    std::cout << path.name << "\n";
    printValue(name, type, bytes);
}

// The key's values in the order they were made, then its subkeys, as reg.exe lists them.
void queryKey(const KeyPath& path, const os::UniqueRegistryKey& key) {
    // The longest-name counts exclude the terminator, hence the +1 in the buffers below. The
    // largest data size bounds every value's data, so one pair of buffers per index fits any
    // value.
    os::DWORD subKeys = 0, longestSubKey = 0, values = 0, longestValueName = 0, largestData = 0;
    check(os::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, &longestSubKey, nullptr, &values,
                               &longestValueName, &largestData, nullptr, nullptr),
          path.name);
    std::cout << path.name << "\n";
    for (os::DWORD index = 0; index < values; ++index) {
        std::wstring name(longestValueName + 1, L'\0');
        std::string bytes(largestData, '\0');
        os::DWORD nameLength = longestValueName + 1;
        os::DWORD size = largestData;
        os::DWORD type = 0;
        // nameLength and size go in as the buffers' capacities and come back as the lengths
        // written; the name's length excludes its terminator.
        check(os::RegEnumValueW(key.get(), index, name.data(), &nameLength, nullptr, &type,
                                reinterpret_cast<os::BYTE*>(bytes.data()), &size),
              path.name);
        name.resize(nameLength);
        bytes.resize(size);
        printValue(name, type, bytes);
    }
    // A blank line separates the values from the subkeys, and it is printed only when there are
    // subkeys.
    if (subKeys > 0) std::cout << "\n";
    for (os::DWORD index = 0; index < subKeys; ++index) {
        std::wstring name(longestSubKey + 1, L'\0');
        os::DWORD nameLength = longestSubKey + 1;
        check(os::RegEnumKeyExW(key.get(), index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr),
              path.name);
        name.resize(nameLength);
        std::cout << path.name << "\\" << os::wideToUtf8(name) << "\n";
    }
}

int query(const KeyPath& path, const std::vector<std::string>& rest) {
    if (rest.size() > 1) throw UsageError("reg query takes a key and at most one value name");
    os::UniqueRegistryKey key;
    // The key is opened for reading only. A key that does not exist or may not be read ends here,
    // with the key's name in the error.
    check(os::RegOpenKeyExW(path.root, path.subKey.c_str(), 0, os::KEY_READ, key.out()), path.name);
    if (rest.empty())
        queryKey(path, key);
    else
        queryValue(path, key, rest[0]);
    return EXIT_SUCCESS;
}

// Makes the key (a new one with `descriptor`, when given) and sets the value.
int addWith(const KeyPath& path, const std::vector<std::string>& rest, const wchar_t* descriptor) {
    // Zero words make only the key, one word sets that value to an empty REG_SZ, and three words
    // give name, type and data; two words are refused.
    if (rest.size() != 0 && rest.size() != 1 && rest.size() != 3)
        throw UsageError("reg add takes a key, then a value name, then its type and data");
    // The data is checked before anything is written, so a typing error changes nothing.
    const os::DWORD type = rest.size() == 3 ? writableValueType(rest[1]).value_or(os::REG_NONE) : os::REG_SZ;
    if (type == os::REG_NONE)
        throw UsageError("a value's type is REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD or REG_BINARY: " + rest[1]);
    // With one word the text is empty, so the bytes are a lone UTF-16 terminator: an empty string.
    // With no words the bytes are made but never written.
    const std::string bytes = valueDataFromText(type, rest.size() == 3 ? rest[2] : std::string());
    os::PSECURITY_DESCRIPTOR made = nullptr;
    // The SDDL text is turned into a descriptor; a failure reports GetLastError through check, the
    // same way as a registry status.
    if (descriptor != nullptr)
        check(os::ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor, os::SDDL_REVISION_1, &made, nullptr)
                  ? static_cast<os::LONG>(os::ERROR_SUCCESS)
                  : static_cast<os::LONG>(os::GetLastError()),
              path.name);
    os::SECURITY_ATTRIBUTES attributes{sizeof(os::SECURITY_ATTRIBUTES), made, os::FALSE};
    os::UniqueRegistryKey key;
    // Creates the key, or opens it when it already exists. The security attributes are passed only
    // when a descriptor was made.
    const os::LONG created = os::RegCreateKeyExW(path.root, path.subKey.c_str(), 0, nullptr,
                                                 os::REG_OPTION_NON_VOLATILE, os::KEY_SET_VALUE,
                                                 made != nullptr ? &attributes : nullptr, key.out(), nullptr);
    // Freed before check, so the descriptor is released whether creation failed or not.
    os::LocalFree(made);
    check(created, path.name);
    if (!rest.empty()) {
        const std::wstring name = os::utf8ToWide(rest[0]);
        check(os::RegSetValueExW(key.get(), name.c_str(), 0, type, reinterpret_cast<const os::BYTE*>(bytes.data()),
                                 static_cast<os::DWORD>(bytes.size())),
              valueLabel(path, rest[0]));
    }
    std::cout << systemText(os::ERROR_SUCCESS) << "\n";
    return EXIT_SUCCESS;
}

int add(const KeyPath& path, const std::vector<std::string>& rest) { return addWith(path, rest, nullptr); }

// A key only the system account and administrators may open, as the setup makes the agent service's
// protected parameters.
int addGuarded(const KeyPath& path, const std::vector<std::string>& rest) {
    // This SDDL gives generic all access to the local system account (SY) and the built-in
    // administrators (BA), and has no other entries.
    return addWith(path, rest, L"D:(A;;GA;;;SY)(A;;GA;;;BA)");
}

int remove(const KeyPath& path, const std::vector<std::string>& rest) {
    if (rest.size() > 1) throw UsageError("reg delete takes a key and at most one value name");
    // Without a value name the key itself is deleted from its root. With one, the key is opened
    // for setting values and only that value is removed.
    if (rest.empty()) {
        check(os::RegDeleteKeyW(path.root, path.subKey.c_str()), path.name);
    } else {
        os::UniqueRegistryKey key;
        check(os::RegOpenKeyExW(path.root, path.subKey.c_str(), 0, os::KEY_SET_VALUE, key.out()), path.name);
        const std::wstring name = os::utf8ToWide(rest[0]);
        check(os::RegDeleteValueW(key.get(), name.c_str()), valueLabel(path, rest[0]));
    }
    std::cout << systemText(os::ERROR_SUCCESS) << "\n";
    return EXIT_SUCCESS;
}

}  // namespace

int runRegistryCommand(const std::vector<std::string>& arguments) {
    using Operation = int (*)(const KeyPath&, const std::vector<std::string>&);
    const std::pair<const char*, Operation> OPERATIONS[] = {
        {"query", query}, {"add", add}, {"add-guarded", addGuarded}, {"delete", remove}};
    if (arguments.size() < 2) throw UsageError("reg needs an operation (query, add, add-guarded or delete) and a key");
    // The key is parsed before the operation checks its word count, so a bad root is reported
    // first. The words after the key become the operation's rest.
    for (const auto& [name, operation] : OPERATIONS) {
        if (arguments[0] == name)
            return operation(parseKeyPath(arguments[1]), std::vector<std::string>(arguments.begin() + 2, arguments.end()));
    }
    throw UsageError("unknown reg operation " + arguments[0] + " (query, add, add-guarded or delete)");
}

}  // namespace machinetool
