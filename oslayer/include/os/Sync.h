#pragma once
// Kernel objects: mutexes, events and semaphores, and the waits on them. Unnamed objects live in the
// process; named ones ("Global\", "Local\" or plain names) are shared between the machine's processes.
#include "os/Types.h"

namespace os {

// Security attributes are accepted for the Win32 signatures and not otherwise used.
struct SECURITY_ATTRIBUTES;

HANDLE CreateMutexW(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Named events and mutexes ("Global\NAME", "Local\NAME" or a plain NAME, compared case-sensitively)
// are shared by every process of the machine that opens the name, whatever its account. Creating
// one that exists opens it unchanged (its reset mode, state and owner stay; a mutex is then not
// owned by the caller) and sets the last error to ERROR_ALREADY_EXISTS (183); a name held by an
// object of another kind fails with ERROR_INVALID_HANDLE (6). An object lives while a process holds
// a handle to it, so a name whose holders have all gone is made afresh. A mutex whose owner thread
// or process ended without releasing it is abandoned: its next owner's wait gives WAIT_ABANDONED_0.
// Named semaphores are not offered (50).
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
// Opens a named event that exists; ERROR_FILE_NOT_FOUND (2) when none does. Access rights are not
// checked: every handle may wait for and set the event.
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateSemaphoreW(SECURITY_ATTRIBUTES* attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT or WAIT_FAILED (Errors.h). Waiting for all
// of several objects of which one is named, or is a process opened by id (Processes.h), fails with
// ERROR_NOT_SUPPORTED (50).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

void Sleep(DWORD milliseconds);

}  // namespace os
