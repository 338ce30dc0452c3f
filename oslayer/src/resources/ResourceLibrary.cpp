// Resource libraries: folders of the machine loaded as modules, the table of loaded libraries, and
// their resources and string tables.
#include "resources/ResourceLibrary.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/HostFiles.h"
#include "base/Machine.h"
#include "os/Errors.h"
#include "os/Text.h"
#include "resources/SystemLibraries.h"

namespace os::detail {

namespace {

constexpr const char* STRING_TABLE_FILE = "/strings.txt";
constexpr const char* MESSAGE_TABLE_FILE = "/messages.txt";
// LoadLibraryExW refuses with ERROR_INVALID_PARAMETER any flag outside this set.
constexpr DWORD SUPPORTED_LOAD_FLAGS = DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE |
                                       LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;

// Where the resources of a numbered type lie in the library's folder.
struct ResourceFolder {
    LPCWSTR type;
    const wchar_t* folder;
    const wchar_t* numberedExtension;
};
// Only these types have folders. findResource compares a type by its pointer value, so a type
// given by text matches none of them.
const ResourceFolder RESOURCE_FOLDERS[] = {
    {RT_HTML, L"html", L".htm"},
    {RT_GROUP_ICON, L"icons", L".ico"},
    {RT_MENU, L"menus", L".menu"},
    {RT_DIALOG, L"dialogs", L".dialog"},
};

// uses counts the LoadLibraryExW calls that returned this handle, and FreeLibrary drops the entry
// when it reaches zero.
struct LoadedLibrary {
    std::shared_ptr<ResourceLibrary> library;
    std::string folder;  // host path: a second load of the same folder finds it by this
    unsigned uses = 0;
};

PlainMutex& librariesLock() {
    static PlainMutex* lock = new PlainMutex;  // outlives statics that may still free libraries
    return *lock;
}

// Never deleted, like the lock. The key is the handle, which is the ResourceLibrary's own address.
std::map<HMODULE, LoadedLibrary>& loadedLibraries() {
    static auto* libraries = new std::map<HMODULE, LoadedLibrary>;
    return *libraries;
}

// The handle of the library already loaded from `folder`, counted as one more use; null when none
// is. The caller holds librariesLock().
HMODULE useLoadedLibrary(const std::string& folder) {
    // A linear scan, since the map is keyed by handle; folders must match as exact host path
    // strings.
    for (auto& [handle, loaded] : loadedLibraries()) {
        if (loaded.folder == folder) {
            ++loaded.uses;
            return handle;
        }
    }
    return nullptr;
}

// An empty file gives an empty vector and true. The result is false only when the file cannot be
// opened or a read sets badbit.
bool readWholeFile(const std::string& hostPath, std::vector<char>& bytes) {
    std::ifstream file(hostPath, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// A resource name by text is one file name of the folder, never a path.
bool isPlainName(const std::wstring& name) {
    // For example, "5.dialog" passes, while "..", "a/b", "a\b" and "c:x" are each refused, so a
    // name always denotes a file directly inside the type's folder.
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:") == std::wstring::npos;
}

}  // namespace

ResourceLibrary::ResourceLibrary(std::wstring windowsFolder, std::map<UINT, std::wstring> strings,
                                 std::optional<MessageTable> messages)
    : windowsFolder_(std::move(windowsFolder)), strings_(std::move(strings)), messages_(std::move(messages)) {}

const std::wstring* ResourceLibrary::findString(UINT id) const {
    auto found = strings_.find(id);
    return found == strings_.end() ? nullptr : &found->second;
}

HRSRC ResourceLibrary::findResource(LPCWSTR name, LPCWSTR type, std::wstring* windowsPath) {
    auto kind = std::find_if(std::begin(RESOURCE_FOLDERS), std::end(RESOURCE_FOLDERS),
                             [type](const ResourceFolder& f) { return f.type == type; });
    if (kind == std::end(RESOURCE_FOLDERS)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    // Number 5 asked for as RT_DIALOG becomes "5.dialog". A text name is taken unchanged, with no
    // extension added.
    std::wstring fileName = IS_INTRESOURCE(name)
                                ? std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) + kind->numberedExtension
                                : std::wstring(name);
    if (!isPlainName(fileName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const std::wstring kindFolder = windowsFolder_ + L"\\" + kind->folder;
    std::string hostFolder = hostPathFromWindows(kindFolder);
    // An empty host path means the Windows path could not be mapped. A library lacking the type's
    // folder reports the type as missing, not the name.
    if (hostFolder.empty() || !isHostFolder(hostFolder)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    const std::wstring file = kindFolder + L"\\" + fileName;
    std::string hostFile = hostPathFromWindows(file);
    // Set before the lookup below, so a caller learns the tried file even when it fails.
    if (windowsPath != nullptr) *windowsPath = file;
    // Lookup and insertion share one lock, so two threads asking for the same file read it once
    // and get the same handle.
    PlainLock guard(resourcesLock_);
    auto found = resources_.find(hostFile);
    if (found == resources_.end()) {
        auto bytes = std::make_unique<std::vector<char>>();
        if (hostFile.empty() || isHostFolder(hostFile) || !readWholeFile(hostFile, *bytes)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        // Failures are not cached, so a file that appears later is found by a later call. A file
        // once read keeps its first contents until the library is destroyed.
        found = resources_.emplace(hostFile, std::move(bytes)).first;
    }
    // The handle is the address of the vector the unique_ptr owns, which stays put while the
    // library lives; resourceBytes finds it by comparing addresses.
    return reinterpret_cast<HRSRC>(found->second.get());
}

const std::vector<char>* ResourceLibrary::resourceBytes(HRSRC resource) const {
    PlainLock guard(resourcesLock_);
    // A handle found by another library, or any other value, yields null.
    for (const auto& entry : resources_)
        if (reinterpret_cast<HRSRC>(entry.second.get()) == resource) return entry.second.get();
    return nullptr;
}

std::shared_ptr<ResourceLibrary> findLibrary(HMODULE module) {
    PlainLock guard(librariesLock());
    auto found = loadedLibraries().find(module);
    if (found == loadedLibraries().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second.library;
}

bool readLibraryResource(HMODULE module, LPCWSTR name, LPCWSTR type, LibraryResource& out) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    out.library = findLibrary(module);
    if (!out.library) return false;
    HRSRC found = out.library->findResource(name, type, &out.windowsPath);
    out.bytes = found == nullptr ? nullptr : out.library->resourceBytes(found);
    return out.bytes != nullptr;
}

}  // namespace os::detail

namespace os {

using namespace detail;

HMODULE LoadLibraryExW(LPCWSTR path, HANDLE file, DWORD flags) {
    if (path == nullptr || file != nullptr || (flags & ~SUPPORTED_LOAD_FLAGS) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (std::optional<HMODULE> system = loadSystemLibrary(path)) return *system;
    std::wstring windowsFolder = fullWindowsPath(path);
    std::string folder = windowsFolder.empty() ? std::string() : hostPathFromWindows(windowsFolder);
    if (folder.empty()) return nullptr;  // the mapping set the last error
    {
        PlainLock guard(librariesLock());
        // First check under the lock. The lock is released before the stat and the table reads, so
        // other threads are not held up by them.
        if (HMODULE loaded = useLoadedLibrary(folder)) return loaded;
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::map<UINT, std::wstring> strings;
    std::optional<MessageTable> messages;
    // A plain file, or a table with a line that cannot be read, counts as a bad image. Missing
    // table files are accepted.
    if (!S_ISDIR(status.st_mode) || !readStringTable(folder + STRING_TABLE_FILE, strings) ||
        !readMessageTable(folder + MESSAGE_TABLE_FILE, messages)) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    auto library = std::make_shared<ResourceLibrary>(windowsFolder, std::move(strings), std::move(messages));
    PlainLock guard(librariesLock());
    // Another thread may have loaded the same folder meanwhile: one handle per library.
    if (HMODULE loaded = useLoadedLibrary(folder)) return loaded;
    // The handle is the library object's address, unique while the table entry holds it; uses
    // starts at 1 for this call.
    HMODULE handle = reinterpret_cast<HMODULE>(library.get());
    loadedLibraries().emplace(handle, LoadedLibrary{library, folder, 1});
    return handle;
}

HMODULE LoadLibraryW(LPCWSTR path) { return LoadLibraryExW(path, nullptr, 0); }

BOOL FreeLibrary(HMODULE module) {
    if (isLoadedSystemLibrary(module)) return TRUE;  // the system's libraries stay with the process
    std::shared_ptr<ResourceLibrary> last;  // destroyed outside the lock
    PlainLock guard(librariesLock());
    auto found = loadedLibraries().find(module);
    if (found == loadedLibraries().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Locals are destroyed in reverse order, so `last`, declared before the guard, releases the
    // library only after the lock is dropped. A thread still holding it from findLibrary keeps it
    // alive.
    if (--found->second.uses == 0) {
        last = std::move(found->second.library);
        loadedLibraries().erase(found);
    }
    return TRUE;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (name == nullptr || type == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<ResourceLibrary> library = findLibrary(module);
    // The handle is good only together with this module in LoadResource and SizeofResource, since
    // only this library's resourceBytes knows it.
    return library ? library->findResource(name, type) : nullptr;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    std::shared_ptr<ResourceLibrary> library = findLibrary(module);
    if (!library) return nullptr;
    const std::vector<char>* bytes = library->resourceBytes(resource);
    if (bytes == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Points into the library's cached vector and stays valid while any reference to the library
    // is held; LockResource returns it unchanged.
    return const_cast<char*>(bytes->data());
}

void* LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    std::shared_ptr<ResourceLibrary> library = findLibrary(module);
    if (!library) return 0;
    const std::vector<char>* bytes = library->resourceBytes(resource);
    if (bytes == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(bytes->size());
}

int LoadStringW(HMODULE module, UINT id, LPWSTR buffer, int size) {
    if (buffer == nullptr || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::shared_ptr<ResourceLibrary> library = findLibrary(module);
    if (!library) return 0;
    const std::wstring* text = library->findString(id);
    if (text == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Size 0 copies nothing. The buffer receives a pointer to the library's own text, and the full
    // length is returned.
    if (size == 0) {
        *reinterpret_cast<const wchar_t**>(buffer) = text->c_str();
        return static_cast<int>(text->size());
    }
    // One place is kept for the terminator. "Hello" with size 4 copies "Hel" and returns 3; size 1
    // writes only the terminator and returns 0.
    std::size_t count = std::min<std::size_t>(text->size(), static_cast<std::size_t>(size) - 1);
    std::copy_n(text->begin(), count, buffer);
    buffer[count] = L'\0';
    return static_cast<int>(count);
}

}  // namespace os
