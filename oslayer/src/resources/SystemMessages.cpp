// The system's message table: the English texts of the Win32 error codes the system uses, read
// through FormatMessageW, which reads the message tables of libraries through ResourceMessages.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "os/Errors.h"
#include "os/System.h"
#include "resources/ResourceMessages.h"

namespace os {

namespace {

// Entries must stay in strictly ascending code order, because findSystemText searches the table by
// halves.
struct SystemMessage {
    DWORD code;
    const wchar_t* text;  // without the line break every system text ends with
};

// Sorted by code. 317's own text keeps its inserts, as FORMAT_MESSAGE_IGNORE_INSERTS leaves them.
constexpr SystemMessage SYSTEM_MESSAGES[] = {
    {ERROR_SUCCESS, L"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, L"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, L"Access is denied."},
    {ERROR_INVALID_HANDLE, L"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough storage is available to process this command."},
    {ERROR_INVALID_DATA, L"The data is invalid."},
    {ERROR_OUTOFMEMORY, L"Not enough storage is available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, L"The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, L"There are no more files."},
    {ERROR_GEN_FAILURE, L"A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, L"The process cannot access the file because it is being used by another process."},
    {ERROR_HANDLE_EOF, L"Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, L"The request is not supported."},
    {ERROR_DUP_NAME,
     L"You were not connected because a duplicate name exists on the network. If joining a domain, go to System "
     L"in Control Panel to change the computer name and try again. If joining a workgroup, choose another "
     L"workgroup name."},
    {ERROR_BAD_NETPATH, L"The network path was not found."},
    {ERROR_DEV_NOT_EXIST, L"The specified network resource or device is no longer available."},
    {ERROR_FILE_EXISTS, L"The file exists."},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, L"The pipe has been ended."},
    {ERROR_DISK_FULL, L"There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, L"This function is not supported on this system."},
    {ERROR_SEM_TIMEOUT, L"The semaphore timeout period has expired."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_INVALID_LEVEL, L"The system call level is not correct."},
    {ERROR_PROC_NOT_FOUND, L"The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, L"The directory is not empty."},
    {ERROR_BAD_PATHNAME, L"The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists."},
    {ERROR_ENVVAR_NOT_FOUND, L"The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, L"The filename or extension is too long."},
    {ERROR_PIPE_BUSY, L"All pipe instances are busy."},
    {ERROR_NO_DATA, L"The pipe is being closed."},
    {ERROR_PIPE_NOT_CONNECTED, L"No process is on the other end of the pipe."},
    {ERROR_MORE_DATA, L"More data is available."},
    {WAIT_TIMEOUT, L"The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, L"No more data is available."},
    {ERROR_DIRECTORY, L"The directory name is invalid."},
    {ERROR_NOT_OWNER, L"Attempt to release mutex not owned by caller."},
    {ERROR_TOO_MANY_POSTS, L"Too many posts were made to a semaphore."},
    {ERROR_PARTIAL_COPY, L"Only part of a ReadProcessMemory or WriteProcessMemory request was completed."},
    {ERROR_MR_MID_NOT_FOUND, L"The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_PIPE_CONNECTED, L"There is a process on other end of the pipe."},
    {ERROR_IO_INCOMPLETE, L"Overlapped I/O event is not in a signaled state."},
    {ERROR_IO_PENDING, L"Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, L"Invalid access to memory location."},
    {ERROR_CANTOPEN, L"The configuration registry key could not be opened."},
    {ERROR_CANTREAD, L"The configuration registry key could not be read."},
    {ERROR_CANTWRITE, L"The configuration registry key could not be written."},
    {ERROR_REGISTRY_CORRUPT,
     L"The registry is corrupted. The structure of one of the files containing registry data is corrupted, or "
     L"the system's memory image of the file is corrupted, or the file could not be recovered because the "
     L"alternate copy or log was absent or corrupted."},
    {ERROR_KEY_DELETED, L"Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_DEPENDENT_SERVICES_RUNNING,
     L"A stop control has been sent to a service that other running services are dependent on."},
    {ERROR_INVALID_SERVICE_CONTROL, L"The requested control is not valid for this service."},
    {ERROR_SERVICE_REQUEST_TIMEOUT, L"The service did not respond to the start or control request in a timely fashion."},
    {ERROR_SERVICE_NO_THREAD, L"A thread could not be created for the service."},
    {ERROR_SERVICE_DATABASE_LOCKED, L"The service database is locked."},
    {ERROR_SERVICE_ALREADY_RUNNING, L"An instance of the service is already running."},
    {ERROR_INVALID_SERVICE_ACCOUNT,
     L"The account name is invalid or does not exist, or the password is invalid for the account name specified."},
    {ERROR_SERVICE_DISABLED,
     L"The service cannot be started, either because it is disabled or because it has no enabled devices "
     L"associated with it."},
    {ERROR_CIRCULAR_DEPENDENCY, L"Circular service dependency was specified."},
    {ERROR_SERVICE_DOES_NOT_EXIST, L"The specified service does not exist as an installed service."},
    {ERROR_SERVICE_CANNOT_ACCEPT_CTRL, L"The service cannot accept control messages at this time."},
    {ERROR_SERVICE_NOT_ACTIVE, L"The service has not been started."},
    {ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, L"The service process could not connect to the service controller."},
    {ERROR_EXCEPTION_IN_SERVICE, L"An exception occurred in the service when handling the control request."},
    {ERROR_DATABASE_DOES_NOT_EXIST, L"The database specified does not exist."},
    {ERROR_SERVICE_SPECIFIC_ERROR, L"The service has returned a service-specific error code."},
    {ERROR_PROCESS_ABORTED, L"The process terminated unexpectedly."},
    {ERROR_SERVICE_DEPENDENCY_FAIL, L"The dependency service or group failed to start."},
    {ERROR_SERVICE_LOGON_FAILED, L"The service did not start due to a logon failure."},
    {ERROR_SERVICE_START_HANG, L"After starting, the service hung in a start-pending state."},
    {ERROR_INVALID_SERVICE_LOCK, L"The specified service database lock is invalid."},
    {ERROR_SERVICE_MARKED_FOR_DELETE, L"The specified service has been marked for deletion."},
    {ERROR_SERVICE_EXISTS, L"The specified service already exists."},
    {ERROR_SERVICE_DEPENDENCY_DELETED, L"The dependency service does not exist or has been marked for deletion."},
    {ERROR_SERVICE_NEVER_STARTED, L"No attempts to start the service have been made since the last boot."},
    {ERROR_DUPLICATE_SERVICE_NAME,
     L"The name is already in use as either a service name or a service display name."},
    {ERROR_SHUTDOWN_IN_PROGRESS, L"A system shutdown is in progress."},
    {ERROR_NOT_ALL_ASSIGNED, L"Not all privileges or groups referenced are assigned to the caller."},
    {ERROR_NO_SUCH_PRIVILEGE, L"A specified privilege does not exist."},
    {ERROR_PRIVILEGE_NOT_HELD, L"A required privilege is not held by the client."},
    {ERROR_INVALID_WINDOW_HANDLE, L"Invalid window handle."},
    {ERROR_INVALID_MENU_HANDLE, L"Invalid menu handle."},
    {ERROR_INVALID_CURSOR_HANDLE, L"Invalid cursor handle."},
    {ERROR_CLASS_ALREADY_EXISTS, L"Class already exists."},
    {ERROR_MENU_ITEM_NOT_FOUND, L"A menu item was not found."},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired."},
    {RPC_S_SERVER_UNAVAILABLE, L"The RPC server is unavailable."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, L"The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, L"The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, L"The specified resource name cannot be found in the image file."},
    {ERROR_RESOURCE_LANG_NOT_FOUND, L"The specified resource language ID cannot be found in the image file."},
};

// Strictly ascending: a duplicated code fails the check too, since lower_bound would only ever
// reach the first of the two.
constexpr bool sortedByCode() {
    for (std::size_t i = 1; i < std::size(SYSTEM_MESSAGES); ++i)
        if (SYSTEM_MESSAGES[i - 1].code >= SYSTEM_MESSAGES[i].code) return false;
    return true;
}
// An entry added out of place stops the build here, instead of silently making lookups miss.
static_assert(sortedByCode(), "the system message table is searched by halves");

// Together with LANG_USER_DEFAULT and LANG_ENGLISH_US, this is one of the three language ids
// systemMessageText accepts, since the table holds only English texts.
constexpr LANGID LANG_NEUTRAL = 0;
// Any other bit, such as FORMAT_MESSAGE_FROM_STRING or a width in the low byte, makes
// systemMessageText fail with ERROR_INVALID_PARAMETER.
constexpr DWORD SUPPORTED_FLAGS =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
// Appended to each text found, so callers get the trailing line break the table leaves out.
constexpr const wchar_t* LINE_BREAK = L"\r\n";

// lower_bound gives the first entry whose code is not below `code`, and only an equal code counts.
// Code 3 lands on ERROR_PATH_NOT_FOUND and returns its text. Code 4, which is absent, lands on
// ERROR_ACCESS_DENIED (5) and gives null, as does a code above the last entry.
const wchar_t* findSystemText(DWORD code) {
    auto found = std::lower_bound(std::begin(SYSTEM_MESSAGES), std::end(SYSTEM_MESSAGES), code,
                                  [](const SystemMessage& m, DWORD c) { return m.code < c; });
    return found != std::end(SYSTEM_MESSAGES) && found->code == code ? found->text : nullptr;
}

// The system's texts carry no inserts to expand, so they read the same with or without
// FORMAT_MESSAGE_IGNORE_INSERTS. Returns 0 or the error to report.
DWORD systemMessageText(DWORD flags, DWORD messageId, DWORD languageId, std::wstring& text) {
    // Flags are checked before the language and the code, so bad flags are reported even for a
    // known message.
    if ((flags & ~SUPPORTED_FLAGS) != 0) return ERROR_INVALID_PARAMETER;
    // Any other language is refused before the table is searched, even for a code the table holds.
    if (languageId != LANG_NEUTRAL && languageId != LANG_USER_DEFAULT && languageId != LANG_ENGLISH_US)
        return ERROR_RESOURCE_LANG_NOT_FOUND;
    const wchar_t* found = findSystemText(messageId);
    // ERROR_MR_MID_NOT_FOUND is itself in the table, so this error can in turn be formatted.
    if (found == nullptr) return ERROR_MR_MID_NOT_FOUND;
    // Code 2 gives "The system cannot find the file specified." (42 characters) plus the line
    // break: 44 characters.
    text = std::wstring(found) + LINE_BREAK;
    return ERROR_SUCCESS;
}

// Hands the text to the caller in its buffer, or in one allocated for it.
DWORD deliverText(DWORD flags, const std::wstring& text, LPWSTR buffer, DWORD size) {
    // Units count the terminator: the 44-character text needs 45 wide characters.
    std::size_t units = text.size() + 1;
    // Without FORMAT_MESSAGE_ALLOCATE_BUFFER the text goes straight into the caller's buffer.
    LPWSTR target = buffer;
    // With allocation, `buffer` holds the address of the caller's pointer: the new block is stored
    // through it and is to be released with LocalFree, which frees it with free.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // `size` is then the least number of characters to allocate.
        target = static_cast<LPWSTR>(std::malloc(std::max<std::size_t>(units, size) * sizeof(wchar_t)));
        // On failure nothing is stored through `buffer`, and the caller's pointer keeps its old
        // value.
        if (target == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *reinterpret_cast<LPWSTR*>(buffer) = target;
    } else if (units > size) {
        // A buffer of exactly text.size() characters is one short, because the terminator needs
        // room too, and nothing is written into it.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The text itself has no terminator, so one is written just past its last character.
    std::copy(text.begin(), text.end(), target);
    target[text.size()] = L'\0';
    // The count leaves out the terminator: 44 for the example above, in a 45-character buffer.
    return static_cast<DWORD>(text.size());
}

}  // namespace

// Exactly one of FORMAT_MESSAGE_FROM_HMODULE and FORMAT_MESSAGE_FROM_SYSTEM must be set. Library
// texts come from libraryMessageText with the caller's source and arguments, while system texts
// use neither. Any error becomes the last error with a return of 0; otherwise the count of
// characters delivered is returned.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     const FormatMessageArguments& arguments) {
    bool fromLibrary = (flags & FORMAT_MESSAGE_FROM_HMODULE) != 0;
    // Comparing the two flag tests catches both flags set and neither set in one test. A null
    // buffer is refused even in allocating mode, where it would be the place to store the pointer.
    if (fromLibrary == ((flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0) || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring text;
    DWORD error = fromLibrary ? detail::libraryMessageText(flags, source, messageId, languageId, arguments, text)
                              : systemMessageText(flags, messageId, languageId, text);
    // deliverText is reached only once a text was found, so a failed lookup never allocates.
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    return deliverText(flags, text, buffer, size);
}

// Takes the va_list form of the call but never reads the list.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     std::va_list* arguments) {
    // The case refused is a library text read with its inserts and a list to fill them from. With
    // the system flag, with IGNORE_INSERTS, or with a null list, the list does not matter.
    if ((flags & FORMAT_MESSAGE_FROM_HMODULE) && (flags & FORMAT_MESSAGE_IGNORE_INSERTS) == 0 && arguments != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Library texts read through this form get no argument values.
    return FormatMessageW(flags, source, messageId, languageId, buffer, size, FormatMessageArguments{});
}

// Releases blocks that FormatMessageW allocated. A null block is ignored by free, and the null
// return is LocalFree's success result.
void* LocalFree(void* block) {
    std::free(block);
    return nullptr;
}

}  // namespace os
