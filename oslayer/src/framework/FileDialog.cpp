// The framework's file dialog: GetOpenFileNameW with the filter text written as "name|patterns|".
#include <algorithm>
#include <cstring>

#include "os/CommonDialogs.h"

namespace os {

namespace {

// Room for the chosen file's path, as the framework gives it.
constexpr std::size_t PATH_ROOM = 260 * 4;

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                         CWnd* parent) {
    std::memset(&m_ofn, 0, sizeof m_ofn);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.hwndOwner = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
    // Only the open mode exists here; a save dialog is refused when shown (no flags it serves).
    m_ofn.Flags = openFileDialog ? flags | OFN_EXPLORER : ~0u;
    if (filter != nullptr) {
        filter_ = filter;
        std::replace(filter_.begin(), filter_.end(), L'|', L'\0');
        filter_.push_back(L'\0');
        m_ofn.lpstrFilter = filter_.c_str();
    }
    if (defaultExtension != nullptr) {
        defaultExtension_ = defaultExtension;
        m_ofn.lpstrDefExt = defaultExtension_.c_str();
    }
    file_.assign(PATH_ROOM, L'\0');
    if (fileName != nullptr) std::wcsncpy(file_.data(), fileName, PATH_ROOM - 1);
    m_ofn.lpstrFile = file_.data();
    m_ofn.nMaxFile = static_cast<DWORD>(PATH_ROOM);
}

INT_PTR CFileDialog::DoModal() { return GetOpenFileNameW(&m_ofn) ? IDOK : IDCANCEL; }

std::wstring CFileDialog::GetPathName() const { return std::wstring(m_ofn.lpstrFile); }

}  // namespace os
