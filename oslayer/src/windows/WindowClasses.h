#pragma once
// The process's window classes, by name (without regard to case) or by atom.
#include <optional>
#include <string>

#include "os/Windows.h"

namespace os::detail {

struct WindowClass {
    std::wstring name;  // as registered
    ATOM atom;
    WNDPROC procedure;
    UINT style;
};

// The class `name` names: a text, or an atom RegisterClassW gave (MAKEINTATOM).
std::optional<WindowClass> findWindowClass(LPCWSTR name);

}  // namespace os::detail
