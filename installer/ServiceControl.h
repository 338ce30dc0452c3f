#pragma once
// The installer's steps against the service control manager and the registry: create a service or
// kernel driver with its description and name prefix, start it (with the service name, or a
// caller's argument, as its one start argument), stop it, delete it, and the image path of a boot
// driver. Results are Win32 codes (0 for success); progress and failures are written to the
// standard output. A function given no manager connection (null) opens its own and closes it
// again; every service handle is closed by the function that opened it.
#include <string>

#include "os/Services.h"

// Whether the process is a 32-bit process on 64-bit Windows.
bool isWow64();

// "System32\Drivers\" (under WOW64 "SysWOW64\Drivers\") followed by the file name of `path`: 0, or
// 87 for a null path or a result longer than the image path buffer.
os::DWORD makeDriverImagePath(const wchar_t* path, std::wstring& imagePath);

os::SC_HANDLE w2kServiceOpen(os::SC_HANDLE manager, const wchar_t* name);
bool w2kServiceClose(os::SC_HANDLE service);

// Creates the service (a kernel driver when `isDriver`) and sets its description; true when it
// exists afterwards as wanted, with the code in `result`. An upgrade takes a service marked for
// deletion as created. `parameters` (services only, at most 128 characters) follow the quoted
// program in the image path; `dependencies` is a list of names, each terminated, ended by an empty
// one.
bool w2kServiceAdd(os::SC_HANDLE manager, const wchar_t* name, const wchar_t* displayName, const wchar_t* imagePath,
                   bool isDriver, os::DWORD startType, const wchar_t* parameters, const wchar_t* dependencies,
                   const wchar_t* description, bool isUpgrade, os::DWORD* result);
// Deletes the service; one already marked for deletion counts as deleted. 1063 when it cannot be
// opened.
os::DWORD w2kServiceRemove(os::SC_HANDLE manager, const wchar_t* name);
// Starts the service with its name as the start argument; a running one counts as started.
os::DWORD w2kServiceStart(os::SC_HANDLE manager, const wchar_t* name);
// Starts the service with `argument`; a running one gives 1056.
os::DWORD w2kServiceStartWithArgument(os::SC_HANDLE manager, const wchar_t* name, const wchar_t* argument);
// Asks the service to stop unless it is stopped or stopping already; does not wait for it.
os::DWORD w2kServiceStop(os::SC_HANDLE manager, const wchar_t* name);

// Writes the value "NamePrefix" (REG_SZ, its terminator counted) under the service's Parameters
// key: the first prefixBytes / 2 UTF-16 units of `prefix`. The registry's code; 87 when it writes
// nothing (no service name, a name of more than 130 characters, or a prefix too long for the
// buffer).
os::LONG setNamePrefixValue(const wchar_t* serviceName, const wchar_t* prefix, os::DWORD prefixBytes);

// Install or upgrade of one service: create it, write its name prefix and start it when asked.
bool w2kServiceLoad(const wchar_t* name, const wchar_t* displayName, const wchar_t* imagePath, bool start,
                    bool isDriver, os::DWORD startType, const wchar_t* parameters, const wchar_t* prefix,
                    const wchar_t* dependencies, const wchar_t* description, bool isUpgrade, os::DWORD* result);
// Uninstall of one service: ask it to stop, then delete it. Closes only a connection it opened.
os::DWORD w2kServiceUnload(const wchar_t* name, os::SC_HANDLE manager);
