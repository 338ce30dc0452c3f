// GetOpenFileNameW: a chooser of the machine's files that the session's desktop shows while the
// calling thread runs a nested loop, as a message box does.
#include <cstring>
#include <vector>

#include "os/CommonDialogs.h"
#include "os/Errors.h"
#include "os/Locale.h"
#include "os/System.h"
#include "os/Windows.h"
#include "base/DesktopEntry.h"
#include "desktop/ShellAnswers.h"
#include "desktop/ShellLink.h"

namespace os {

namespace {

thread_local DWORD lastDialogError = 0;

BOOL fail(DWORD error) {
    lastDialogError = error;
    return FALSE;
}

// The name and patterns pairs of a filter list, each text ended by a NUL, the list by another.
std::vector<protocol::FileFilter> filtersOf(LPCWSTR list) {
    std::vector<protocol::FileFilter> filters;
    if (list == nullptr) return filters;
    for (const wchar_t* at = list; *at != L'\0';) {
        protocol::FileFilter filter;
        filter.name = at;
        at += filter.name.size() + 1;
        filter.patterns = at;
        at += filter.patterns.size() + 1;
        filters.push_back(std::move(filter));
        if (filters.back().patterns.empty()) break;
    }
    return filters;
}

// What the layer does not serve: hooks, templates, custom filters, a name or folder to start with.
bool servedMembers(const OPENFILENAMEW& dialog) {
    return dialog.hInstance == nullptr && dialog.lpstrCustomFilter == nullptr && dialog.nMaxCustFilter == 0 &&
           dialog.lpstrFileTitle == nullptr && dialog.nMaxFileTitle == 0 && dialog.lpstrInitialDir == nullptr &&
           dialog.lpfnHook == nullptr && dialog.lpTemplateName == nullptr && dialog.lpstrFile != nullptr &&
           dialog.nMaxFile > 0 && dialog.lpstrFile[0] == L'\0';
}

}  // namespace

DWORD CommDlgExtendedError() { return lastDialogError; }

BOOL GetOpenFileNameW(OPENFILENAMEW* dialog) {
    if (dialog == nullptr || dialog->lStructSize != sizeof(OPENFILENAMEW)) return fail(CDERR_STRUCTSIZE);
    if (!servedMembers(*dialog)) return fail(CDERR_INITIALIZATION);
    const HWND owner = dialog->hwndOwner;
    if (owner != nullptr && !IsWindow(owner) && !detail::isOtherProcessWindow(owner)) return fail(CDERR_INITIALIZATION);

    protocol::FileChooserOpenRequest request;
    request.owner = reinterpret_cast<std::uintptr_t>(owner);
    request.title = dialog->lpstrTitle != nullptr ? dialog->lpstrTitle : L"";
    request.filters = filtersOf(dialog->lpstrFilter);
    // The index counts from 1; 0 (the custom filter, which is not served) or one beyond the list
    // takes the first, as Windows does.
    if (dialog->nFilterIndex >= 1 && dialog->nFilterIndex <= request.filters.size())
        request.filterIndex = dialog->nFilterIndex - 1;
    request.flags = dialog->Flags;
    request.language = GetUserDefaultLangID();
    detail::ShellAnswers& answers = detail::shellAnswers();
    detail::ShownRequest shown = request;
    answers.begin(shown);
    request.token = std::get<protocol::FileChooserOpenRequest>(shown).token;
    if (detail::shellCall(request) != 0) {
        answers.cancel(request.token);
        return fail(CDERR_INITIALIZATION);
    }
    const std::optional<detail::ShellAnswer> answer = detail::waitWithOwnerDisabled(owner, request.token);
    if (!answer) {
        // The thread's loops are ending: the chooser goes as if cancelled.
        detail::shellNotice(protocol::ShellCloseRequest{request.token});
        return fail(0);
    }
    if (answer->value != IDOK || answer->text.empty()) return fail(0);
    const std::wstring& path = answer->text;
    if (path.size() + 1 > dialog->nMaxFile) {
        // The first two characters tell the size needed, as Windows does when there is room for them.
        if (dialog->nMaxFile >= 2) {
            const std::size_t needed = path.size() + 1;
            dialog->lpstrFile[0] = static_cast<wchar_t>(needed & 0xFFFF);
            dialog->lpstrFile[1] = static_cast<wchar_t>((needed >> 16) & 0xFFFF);
        }
        return fail(FNERR_BUFFERTOOSMALL);
    }
    std::wmemcpy(dialog->lpstrFile, path.c_str(), path.size() + 1);
    const std::size_t nameAt = path.rfind(L'\\') + 1;
    const std::size_t dot = path.rfind(L'.');
    dialog->nFileOffset = static_cast<WORD>(nameAt);
    dialog->nFileExtension = static_cast<WORD>(dot != std::wstring::npos && dot >= nameAt ? dot + 1 : 0);
    lastDialogError = 0;
    return TRUE;
}

}  // namespace os
