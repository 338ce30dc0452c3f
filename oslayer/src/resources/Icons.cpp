// Icons: one image of a library's ICO file each, kept by the process's icon table until destroyed.
#include <map>
#include <utility>

#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/WindowResources.h"
#include "resources/IconFile.h"
#include "resources/MalformedResource.h"
#include "resources/ResourceLibrary.h"

namespace os::detail {

namespace {

// Icon handles are numbers of their own, never given twice in a process (as menu handles are).
constexpr std::uintptr_t ICON_HANDLE_BASE = 0x00B00000;
// The large icon size (SM_CXICON, SM_CYICON) of the 96 dpi screen the machine plays.
constexpr int LARGE_ICON_SIZE = 32;
constexpr UINT SUPPORTED_LOAD_FLAGS = LR_DEFAULTSIZE | LR_SHARED;

class IconTable {
public:
    static IconTable& instance() {
        static auto* table = new IconTable;  // outlives statics whose destructors may still destroy icons
        return *table;
    }

    // The shared icon of `library`'s resource `name` when one was loaded before; null when not.
    HICON shared(const std::wstring& library, const std::wstring& name) {
        PlainLock guard(lock_);
        auto found = sharedIcons_.find({library, name});
        return found == sharedIcons_.end() ? nullptr : found->second;
    }

    // Keeps a new icon; a shared one is found again by its library and name, and when another
    // thread made the same shared icon meanwhile, that one is the icon.
    HICON add(IconSnapshot icon, bool shared, const std::wstring& name) {
        PlainLock guard(lock_);
        std::pair<std::wstring, std::wstring> key{icon.library, name};
        if (shared) {
            auto found = sharedIcons_.find(key);
            if (found != sharedIcons_.end()) return found->second;
        }
        HICON handle = reinterpret_cast<HICON>(ICON_HANDLE_BASE + ++lastSerial_);
        icons_.emplace(handle, Icon{std::move(icon), shared});
        if (shared) sharedIcons_.emplace(std::move(key), handle);
        return handle;
    }

    BOOL destroy(HICON handle) {
        PlainLock guard(lock_);
        auto found = icons_.find(handle);
        if (found == icons_.end()) {
            SetLastError(ERROR_INVALID_CURSOR_HANDLE);
            return FALSE;
        }
        if (!found->second.shared) icons_.erase(found);
        return TRUE;
    }

    BOOL describe(HICON handle, IconSnapshot& out) {
        PlainLock guard(lock_);
        auto found = icons_.find(handle);
        if (found == icons_.end()) {
            SetLastError(ERROR_INVALID_CURSOR_HANDLE);
            return FALSE;
        }
        out = found->second.snapshot;
        return TRUE;
    }

private:
    struct Icon {
        IconSnapshot snapshot;
        bool shared;
    };

    PlainMutex lock_;
    std::map<HICON, Icon> icons_ GUARDED_BY(lock_);
    std::map<std::pair<std::wstring, std::wstring>, HICON> sharedIcons_ GUARDED_BY(lock_);  // by library and name
    std::uintptr_t lastSerial_ GUARDED_BY(lock_) = 0;
};

// A resource name as a key: its number in decimal, or its text after a "#" never starting one.
std::wstring nameKey(LPCWSTR name) {
    return IS_INTRESOURCE(name) ? std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) : L"#" + std::wstring(name);
}

// The size asked for along one side: 0 is the large icon size with LR_DEFAULTSIZE, else the size of
// the file's first image.
int sizeAsked(int asked, UINT flags, int firstImage) {
    if (asked != 0) return asked;
    return (flags & LR_DEFAULTSIZE) != 0 ? LARGE_ICON_SIZE : firstImage;
}

}  // namespace

}  // namespace os::detail

namespace os {

using detail::IconTable;

HANDLE LoadImageW(HMODULE library, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (type != IMAGE_ICON || (flags & ~detail::SUPPORTED_LOAD_FLAGS) != 0 || cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    detail::LibraryResource resource;
    if (!detail::readLibraryResource(library, name, RT_GROUP_ICON, resource)) return nullptr;
    const bool shared = (flags & LR_SHARED) != 0;
    const std::wstring key = detail::nameKey(name);
    if (shared) {
        if (HICON icon = IconTable::instance().shared(resource.library->windowsFolder(), key))
            return reinterpret_cast<HANDLE>(icon);
    }
    std::vector<detail::IconImage> images;
    detail::ResourceProblem problem;
    if (!detail::readIconFile(*resource.bytes, images, problem.reason)) {
        detail::refuseMalformedResource(resource.windowsPath, problem);
        return nullptr;
    }
    IconSnapshot icon;
    icon.library = resource.library->windowsFolder();
    if (IS_INTRESOURCE(name))
        icon.resourceId = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
    else
        icon.resourceName = name;
    icon.width = detail::sizeAsked(cx, flags, images.front().width);
    icon.height = detail::sizeAsked(cy, flags, images.front().height);
    const detail::IconImage& image = detail::bestIconImage(images, icon.width, icon.height);
    icon.imageWidth = image.width;
    icon.imageHeight = image.height;
    icon.png = image.png;
    icon.bytes = detail::iconImageFile(image);
    return reinterpret_cast<HANDLE>(IconTable::instance().add(std::move(icon), shared, key));
}

HICON LoadIconW(HMODULE library, LPCWSTR name) {
    return reinterpret_cast<HICON>(LoadImageW(library, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

BOOL DestroyIcon(HICON icon) { return IconTable::instance().destroy(icon); }

BOOL describeIcon(HICON icon, IconSnapshot& out) { return IconTable::instance().describe(icon, out); }

}  // namespace os
