#pragma once
// Resource and message libraries. A library such as "PanelShared.dll" is a folder of that name on
// the machine, laid out as:
//
//   html/<number>.htm     RT_HTML resources by number (pages)
//   html/<name>           RT_HTML resources by name: images, style sheets and pages that "res://"
//                         addresses reach (names compare without regard to case)
//   icons/<number>.ico    RT_GROUP_ICON resources by number: ICO files
//   menus/<number>.menu   RT_MENU resources by number: menu scripts
//   dialogs/<number>.dialog  RT_DIALOG resources by number: dialog scripts
//   strings.txt           the string table
//   messages.txt          the message table, one section per language
//
// WindowResources.h describes the formats of icons, menus and dialogs and loads them.
//
// Both tables are UTF-8 text files of "<identifier>=<text>" lines; blank lines and lines starting
// with "#" are ignored, identifiers are decimal or "0x" hexadecimal. In strings.txt "\n", "\t" and
// "\\" in a text stand for a line feed, a tab and a backslash. In messages.txt a line "[0x0409]"
// starts the section of a language (LANGID) and a text is kept as written: its inserts ("%1",
// "%2!u!" ...) and escapes ("%n", "%%" ...) are read by FormatMessageW (System.h) with
// FORMAT_MESSAGE_FROM_HMODULE and the library's handle as source.
#include <cstdint>

#include "os/Types.h"
#include "os/UniqueHandle.h"

namespace os {

// Ways of loading a library; the layer's libraries hold resources only, so every way loads them
// alike. Other flags fail with 87.
constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;

// Loads the library at `path` (a Windows path on the machine). Loading a library that is loaded
// already gives the same handle and counts one more use. Null on failure: 126 (ERROR_MOD_NOT_FOUND)
// when there is no such folder, 193 (ERROR_BAD_EXE_FORMAT) when the path is not a library folder or
// a table in it cannot be read. `file` must be null.
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE file, DWORD flags);
HMODULE LoadLibraryW(LPCWSTR path);
// Ends one use; the library goes with its last use, and with it every pointer LockResource gave.
BOOL FreeLibrary(HMODULE module);

// One use of a library, ended when the owner goes.
using UniqueLibrary = UniqueHandle<NullableHandleTraits<HMODULE, FreeLibrary>>;

// A resource is named by a number (MAKEINTRESOURCEW) or by a text.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id)); }
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }

inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);
inline LPCWSTR const RT_HTML = MAKEINTRESOURCEW(23);

struct ResourceInfoTag;
using HRSRC = ResourceInfoTag*;
using HGLOBAL = void*;

// Finds a resource of the library. Null on failure: 1813 (ERROR_RESOURCE_TYPE_NOT_FOUND) for a type
// the layer does not keep, 1814 (ERROR_RESOURCE_NAME_NOT_FOUND) when the library has no such
// resource, 6 for a handle that is not a loaded library.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The resource's bytes stay in memory, at the address LockResource gives, until the library goes.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// Copies string `id` of the library's string table into `buffer` (at most size - 1 characters,
// always terminated) and returns the number of characters copied. With `size` 0, `buffer` is
// really a const wchar_t** that receives the text inside the library (not terminated) and the
// text's full length is returned. 0 when there is no such string (1814).
int LoadStringW(HMODULE module, UINT id, LPWSTR buffer, int size);

}  // namespace os
