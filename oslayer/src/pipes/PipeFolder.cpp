/*
 * Opens the machine's pipes folder as an O_PATH descriptor, which serves only as a base for *at
 * calls and /proc paths. It builds socket addresses that reach files in the folder through that
 * descriptor.
 */
#include "pipes/PipeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/HostErrors.h"
#include "base/Machine.h"
#include "os/Errors.h"

namespace os::detail {

namespace {

constexpr mode_t SHARED_STICKY_FOLDER = 01777;

}  // namespace

DWORD PipeFolder::open(bool create, std::shared_ptr<const PipeFolder>& out) {
    std::string path;
    try {
        // machineRoot throws runtime_error when there is no machine, which becomes
        // ERROR_PATH_NOT_FOUND.
        path = machineRoot() + "/" + PIPES_FOLDER;
    } catch (const std::runtime_error&) {
        return ERROR_PATH_NOT_FOUND;
    }
    // A failed mkdir, such as one for a folder that exists, is ignored; the open below decides the
    // result. The chmod runs only for a folder made here, so an existing folder's mode is left
    // alone.
    if (create && ::mkdir(path.c_str(), SHARED_STICKY_FOLDER) == 0)
        ::chmod(path.c_str(), SHARED_STICKY_FOLDER);  // the umask took bits away
    UniqueFd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return win32ErrorFromErrno(errno);
    out.reset(new PipeFolder(std::move(fd)));
    return ERROR_SUCCESS;
}

sockaddr_un PipeFolder::address(const std::string& file) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = "/proc/self/fd/" + std::to_string(fd_.get()) + "/" + file;
    // Pipe names are limited so that this always fits (PipeName.cpp).
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

}  // namespace os::detail
