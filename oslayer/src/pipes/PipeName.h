#pragma once
// Where a named pipe lives on the host. "\\.\pipe\NAME" is the Unix socket NAME.sock in the
// machine's pipes folder, with NAME folded to upper case (Windows compares pipe names without regard
// to case) and written in UTF-8. Beside it, NAME.lock is held by the pipe's server and tells clients
// how the pipe was created, and NAME.new is the server's socket while it does not listen.
#include <string>

#include "os/Types.h"

namespace os::detail {

struct PipeName {
    std::string stem;

    std::string socketFile() const { return stem + ".sock"; }
    std::string lockFile() const { return stem + ".lock"; }
    std::string nextSocketFile() const { return stem + ".new"; }
};

// The host name of an object served at a socket (a pipe, the agent's device) from its name after
// the path's prefix; the codes as parsePipePath gives them.
DWORD parseSocketName(const std::wstring& name, PipeName& out);

// The host name of the pipe `path`. Returns 0, or ERROR_INVALID_NAME (123) for a path that is no
// pipe path or whose name is empty, "." or "..", or holds "\", "/" or a control character (it could
// not be one file of the pipes folder), or ERROR_FILENAME_EXCED_RANGE (206) for a name too long for
// a socket address.
DWORD parsePipePath(LPCWSTR path, PipeName& out);

}  // namespace os::detail
