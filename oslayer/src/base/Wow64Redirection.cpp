/*
 * Rewrites the components of a path on the system drive into the view a 32-bit program has of a
 * 64-bit machine. The folder names come from the current machine's folder set and are matched
 * case-insensitively.
 */
#include "base/Wow64Redirection.h"

#include <optional>

#include "base/CurrentMachine.h"
#include "os/Text.h"

namespace os::detail {

namespace {

constexpr const wchar_t* SYSNATIVE_NAME = L"Sysnative";

// The components of a folder on the system drive, after its "C:\".
std::vector<std::wstring> componentsOf(const std::wstring& folder) {
    std::vector<std::wstring> components;
    // Skips SYSTEM_DRIVE and the separator after it, so a folder "C:\Windows\System32" yields
    // {"Windows", "System32"}; a doubled separator yields an empty component.
    std::size_t start = std::wstring(SYSTEM_DRIVE).size() + 1;
    while (start < folder.size()) {
        std::size_t end = folder.find(L'\\', start);
        if (end == std::wstring::npos) end = folder.size();
        components.push_back(folder.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

bool beginsWith(const std::vector<std::wstring>& components, const std::vector<std::wstring>& prefix) {
    if (components.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!equalsNoCase(components[i], prefix[i])) return false;
    return true;
}

// Replaces the leading `from` of `components` by `to`; false when they do not begin with `from`.
bool replaceLeading(std::vector<std::wstring>& components, const std::vector<std::wstring>& from,
                    const std::vector<std::wstring>& to) {
    if (!beginsWith(components, from)) return false;
    // The replacement comes first, then whatever followed the matched prefix.
    std::vector<std::wstring> result = to;
    result.insert(result.end(), components.begin() + static_cast<std::ptrdiff_t>(from.size()), components.end());
    components = std::move(result);
    return true;
}

}  // namespace

void applyWow64FileSystemView(wchar_t drive, std::vector<std::wstring>& components) {
    // Other drives are never redirected.
    if (upperAscii(drive) != SYSTEM_DRIVE[0]) return;
    std::optional<CurrentMachine> machine = currentMachine();
    if (!machine || !machine->config.is64Bit()) return;
    const MachineFolders& folders = machine->folders;
    const std::vector<std::wstring> native = componentsOf(folders.system);
    std::vector<std::wstring> sysnative = componentsOf(folders.windows);
    sysnative.push_back(SYSNATIVE_NAME);
    // System32 and below map to SysWOW64 first; only a path not under System32 is tried as
    // Sysnative, so the result of the first rewrite is never rewritten back. For example,
    // {"Windows","Sysnative","drivers"} becomes {"Windows","System32","drivers"}.
    if (!replaceLeading(components, native, componentsOf(folders.systemX86)))
        replaceLeading(components, sysnative, native);
}

}  // namespace os::detail
