#pragma once
// Where the named kernel objects of the machine live. "Global\NAME" is the file NAME in
// <machine>/objects/Global; "Local\NAME" and a plain NAME are files of the process's session folder
// <machine>/objects/Session_N, N being OSLAYER_SESSION (1 when unset). Services run in session 0,
// whose local namespace is the global one, as on Windows.
//
// Object names compare case-sensitively, as Windows compares them. In the file name, "%", "/", a
// leading "." and control characters are written as "%XX" (the bytes of their UTF-8 form), so that
// every name is one file of its folder and no two names share one.
#include <string>

#include "os/Types.h"

namespace os::detail {

constexpr const char* OBJECTS_FOLDER = "objects";
constexpr const char* SESSION_VARIABLE = "OSLAYER_SESSION";
constexpr DWORD DEFAULT_SESSION = 1;

struct ObjectLocation {
    std::string folder;  // host path of the namespace's folder
    std::string file;    // the object's file name in it

    std::string path() const { return folder + "/" + file; }
};

// The session of the process, from OSLAYER_SESSION.
DWORD currentSession();

// The location of the object `name`. Returns 0; ERROR_INVALID_NAME (123) for an empty name, a name
// that holds "\" after its namespace prefix, or a unit that is no Unicode scalar value;
// ERROR_FILENAME_EXCED_RANGE (206) for a name longer than MAX_PATH or one whose file name would
// pass the host's limit; ERROR_PATH_NOT_FOUND (3) outside a machine.
DWORD locateNamedObject(const std::wstring& name, ObjectLocation& out);

}  // namespace os::detail
