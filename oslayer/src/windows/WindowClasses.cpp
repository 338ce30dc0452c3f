/*
 * Keeps the process's registered window classes in one list behind one lock and numbers each new
 * class with the next atom from 0xC000 upward. RegisterClassW refuses a name already present,
 * compared without regard to case. findWindowClass returns a copy, so callers read a class without
 * holding the lock. UnregisterClassW refuses while the window table still holds a window whose
 * class name matches.
 */
#include "windows/WindowClasses.h"

#include <cstdint>
#include <vector>

#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/Text.h"
#include "windows/WindowTable.h"

namespace os {

namespace {

// Windows numbers a process's classes from here.
constexpr ATOM FIRST_CLASS_ATOM = 0xC000;

// Allocated once and never freed, so it outlives static destruction.
struct ClassRegistry {
    PlainMutex lock;
    std::vector<detail::WindowClass> classes GUARDED_BY(lock);
    // Atoms are never given back: the first class gets 0xC000 and the next 0xC001, even if the
    // first was unregistered.
    ATOM lastAtom GUARDED_BY(lock) = FIRST_CLASS_ATOM - 1;
};

ClassRegistry& registry() {
    static ClassRegistry* instance = new ClassRegistry;
    return *instance;
}

// A pointer whose value fits in 16 bits is taken as an atom, the way MAKEINTATOM makes one.
bool isAtom(LPCWSTR name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }

std::vector<detail::WindowClass>::iterator findClass(std::vector<detail::WindowClass>& classes, LPCWSTR name) {
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (isAtom(name) ? it->atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name))
                         : equalsNoCase(it->name, name))
            return it;
    }
    return classes.end();
}

// Class names are compared without case, as registration compares them, under the window table's
// lock rather than the class registry's.
bool classHasWindows(const std::wstring& className) {
    return detail::windowTable().locked([&](detail::WindowTableState& state) {
        for (const auto& entry : state.windows)
            if (equalsNoCase(entry.second.className, className)) return true;
        return false;
    });
}

}  // namespace

namespace detail {

std::optional<WindowClass> findWindowClass(LPCWSTR name) {
    if (name == nullptr) return std::nullopt;
    ClassRegistry& r = registry();
    PlainLock guard(r.lock);
    auto found = findClass(r.classes, name);
    if (found == r.classes.end()) return std::nullopt;
    return *found;
}

}  // namespace detail

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    // Class and window extra bytes are not supported, and a class may not be registered under an
    // atom or an empty name.
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        isAtom(windowClass->lpszClassName) || windowClass->lpszClassName[0] == L'\0' ||
        windowClass->cbClsExtra != 0 || windowClass->cbWndExtra != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClassRegistry& r = registry();
    PlainLock guard(r.lock);
    if (findClass(r.classes, windowClass->lpszClassName) != r.classes.end()) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    const ATOM atom = ++r.lastAtom;
    r.classes.push_back(detail::WindowClass{windowClass->lpszClassName, atom, windowClass->lpfnWndProc, windowClass->style});
    return atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    std::optional<detail::WindowClass> found = detail::findWindowClass(className);
    if (!found) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (classHasWindows(found->name)) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    ClassRegistry& r = registry();
    PlainLock guard(r.lock);
    // The registry lock was released between the lookup and here, so the class is searched again
    // by its stored name and nothing is erased if it is already gone.
    auto it = findClass(r.classes, found->name.c_str());
    if (it != r.classes.end()) r.classes.erase(it);
    return TRUE;
}

}  // namespace os
