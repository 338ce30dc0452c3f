#pragma once
// The machine's folder of named pipes, held open so that its files are reached relative to it.
// Socket addresses are short (107 bytes) and the machine folder's path may be long, so a socket is
// addressed through the folder's descriptor as "/proc/self/fd/N/FILE".
#include <sys/socket.h>
#include <sys/un.h>

#include <memory>
#include <string>

#include "foundation/UniqueFd.h"
#include "os/Types.h"

namespace os::detail {

constexpr const char* PIPES_FOLDER = "pipes";

class PipeFolder {
public:
    // Opens <machine>/pipes. `create`: a server makes the folder when it is missing, writable by
    // every account and sticky, so that each account may serve pipes and remove only its own files.
    // Returns 0, ERROR_FILE_NOT_FOUND (2) when the folder is missing and not to be made,
    // ERROR_PATH_NOT_FOUND (3) outside a machine, or the host's failure.
    static DWORD open(bool create, std::shared_ptr<const PipeFolder>& out);

    int fd() const { return fd_.get(); }
    sockaddr_un address(const std::string& file) const;

private:
    explicit PipeFolder(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace os::detail
