#pragma once
// A loaded resource library (Resources.h): its tables, read when it is loaded, and the resources
// found in it, kept in memory until it goes.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/PlainMutex.h"
#include "os/Resources.h"

namespace os::detail {

// Message texts by language (LANGID), then by identifier, as written in messages.txt.
using MessageTable = std::map<LANGID, std::map<DWORD, std::wstring>>;

class ResourceLibrary {
public:
    ResourceLibrary(std::wstring windowsFolder, std::map<UINT, std::wstring> strings, std::optional<MessageTable> messages);

    // Null when the library has no string of that number.
    const std::wstring* findString(UINT id) const;
    const std::wstring& windowsFolder() const { return windowsFolder_; }
    // Absent when the library has no message table.
    const std::optional<MessageTable>& messages() const { return messages_; }

    // The resource in the library's folder, read on first use; null with the last error set: 1813
    // for a type the layer does not keep or whose folder the library lacks, 1814 for a resource
    // that is not there. `windowsPath`, when given, receives the resource file's Windows path.
    HRSRC findResource(LPCWSTR name, LPCWSTR type, std::wstring* windowsPath = nullptr);
    // The bytes of a resource this library found; null when it is not one of them.
    const std::vector<char>* resourceBytes(HRSRC resource) const;

private:
    const std::wstring windowsFolder_;  // full Windows path: resources are found as the machine finds files
    const std::map<UINT, std::wstring> strings_;
    const std::optional<MessageTable> messages_;

    mutable PlainMutex resourcesLock_;
    std::map<std::string, std::unique_ptr<std::vector<char>>> resources_ GUARDED_BY(resourcesLock_);  // by host file path
};

// The library behind a handle, shared with the caller for the length of its use, so that a
// FreeLibrary on another thread cannot take it away meanwhile. Null, with last error 6, when the
// handle is not a loaded library.
std::shared_ptr<ResourceLibrary> findLibrary(HMODULE module);

// A resource's bytes as the user interface's loaders read them: they stay while `library` is held.
struct LibraryResource {
    std::shared_ptr<ResourceLibrary> library;
    const std::vector<char>* bytes = nullptr;
    std::wstring windowsPath;  // the resource file, for the notice about a malformed one
};
// False with the last error set as FindResourceW sets it.
bool readLibraryResource(HMODULE module, LPCWSTR name, LPCWSTR type, LibraryResource& out);

// Reads the two tables of a library folder (host paths); false when a line cannot be read. A
// missing strings.txt is an empty string table; a missing messages.txt means no message table.
bool readStringTable(const std::string& hostFile, std::map<UINT, std::wstring>& table);
bool readMessageTable(const std::string& hostFile, std::optional<MessageTable>& table);

}  // namespace os::detail
