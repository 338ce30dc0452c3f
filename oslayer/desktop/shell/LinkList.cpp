/*
 * Checks the targets that programs ask the desktop to open, and keeps the latest of them as links.
 * add accepts a target only when isWebAddress or isMachineFile passes; both are built on the name
 * and character checks below. links turns the kept list into the JSON the desktop shows.
 */
#include "LinkList.h"

#include <algorithm>
#include <cwctype>

#include "os/Errors.h"
#include "os/Text.h"

namespace os::desktop {

namespace {

bool hasControlCharacter(const std::wstring& text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; });
}

bool startsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (static_cast<wchar_t>(std::towlower(text[i])) != prefix[i]) return false;
    return true;
}

bool isAllowedName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    return name.find_first_of(L"<>:\"|?*") == std::wstring::npos;
}

}  // namespace

bool isWebAddress(const std::wstring& target) {
    std::size_t rest = 0;
    if (startsWithNoCase(target, L"http://")) rest = 7;
    else if (startsWithNoCase(target, L"https://")) rest = 8;
    else return false;
    if (rest == target.size() || target[rest] == L'/' || target[rest] == L'?' || target[rest] == L'#') return false;
    if (hasControlCharacter(target)) return false;
    return target.find_first_of(L" \\\"<>") == std::wstring::npos;
}

bool isMachineFile(const std::wstring& target) {
    std::wstring path = target;
    // The long-path prefix is dropped so that the drive check below sees "C:\..." either way.
    if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
    if (path.size() < 4 || path[1] != L':' || (path[2] != L'\\' && path[2] != L'/')) return false;
    const wchar_t drive = static_cast<wchar_t>(std::towupper(path[0]));
    if (drive < L'A' || drive > L'Y') return false;
    if (hasControlCharacter(path)) return false;
    std::size_t start = 3;
    for (;;) {
        const std::size_t end = path.find_first_of(L"\\/", start);
        // Each name between separators is checked, so "C:\a\..\b" fails at "..". A trailing
        // separator leaves an empty last name, which fails too.
        if (!isAllowedName(path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start))) return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

DWORD LinkList::add(const std::wstring& target, const std::wstring& label) {
    if (target.size() > MAX_TARGET_CHARACTERS || label.size() > MAX_LABEL_CHARACTERS || hasControlCharacter(label))
        return ERROR_INVALID_PARAMETER;
    if (!isWebAddress(target) && !isMachineFile(target)) return ERROR_INVALID_PARAMETER;
    // Targets match exactly, case included. An equal target is removed first, so the new link
    // always ends up last.
    links_.erase(std::remove_if(links_.begin(), links_.end(), [&](const Link& link) { return link.target == target; }),
                 links_.end());
    links_.push_back(Link{target, label});
    while (links_.size() > MAX_LINKS) links_.pop_front();
    return 0;
}

nlohmann::json LinkList::links() const {
    nlohmann::json out = nlohmann::json::array();
    for (const Link& link : links_)
        out.push_back({{"url", wideToUtf8(link.target)}, {"label", wideToUtf8(link.label.empty() ? link.target : link.label)}});
    return out;
}

}  // namespace os::desktop
