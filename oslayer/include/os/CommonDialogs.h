#pragma once
// The common file-open dialog (GetOpenFileNameW) and its framework class (CFileDialog). The session's
// desktop shows it as a chooser of the machine's drives and folders; the calling thread runs a
// nested message loop, as for a message box, until the person chooses a file or cancels.
#include <string>

#include "os/Types.h"
#include "os/Dialog.h"
#include "os/Windows.h"

namespace os {

constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

// CommDlgExtendedError's codes the dialog gives.
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// The members the layer reads; the others must be zero.
struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    void* hInstance;
    LPCWSTR lpstrFilter;  // pairs of name and patterns, each ended by a NUL, the list by another
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // 1-based; 0 takes the first
    LPWSTR lpstrFile;    // in: the initial name (empty: none); out: the chosen file's path
    DWORD nMaxFile;      // characters of lpstrFile
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
};

// TRUE with the chosen file's path in lpstrFile (nFileOffset and nFileExtension set); FALSE when the
// person cancels (CommDlgExtendedError 0) or the dialog cannot be shown (CommDlgExtendedError
// says why: CDERR_STRUCTSIZE, CDERR_INITIALIZATION when no desktop shows it, FNERR_BUFFERTOOSMALL
// when the path does not fit, its first two characters then holding the size needed).
BOOL GetOpenFileNameW(OPENFILENAMEW* dialog);
// The error of the calling thread's last common dialog; 0 after a success or a cancel.
DWORD CommDlgExtendedError();

// The framework's file dialog, open mode only: a filter text of "name|patterns|" pairs ended by a
// further "|".
class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension = nullptr, LPCWSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY, LPCWSTR filter = nullptr, CWnd* parent = nullptr);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;
    virtual ~CFileDialog() = default;

    // IDOK with the file chosen, IDCANCEL when the person cancels or the dialog cannot be shown
    // (CommDlgExtendedError then tells which).
    virtual INT_PTR DoModal();
    // The chosen file's full path.
    std::wstring GetPathName() const;

    OPENFILENAMEW m_ofn;

private:
    std::wstring filter_;
    std::wstring defaultExtension_;
    std::wstring file_;
};

}  // namespace os
