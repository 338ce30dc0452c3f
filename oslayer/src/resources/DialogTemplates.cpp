// Dialog templates: read from a library's dialog scripts for the window framework.
#include <utility>

#include "resources/DialogScript.h"
#include "resources/ResourceLibrary.h"

namespace os {

BOOL LoadDialogTemplate(HMODULE library, LPCWSTR name, DialogTemplate& out) {
    detail::LibraryResource resource;
    if (!detail::readLibraryResource(library, name, RT_DIALOG, resource)) return FALSE;
    DialogTemplate dialog;
    detail::ResourceProblem problem;
    if (!detail::readDialogScript(*resource.bytes, dialog, problem)) {
        detail::refuseMalformedResource(resource.windowsPath, problem);
        return FALSE;
    }
    out = std::move(dialog);
    return TRUE;
}

}  // namespace os
