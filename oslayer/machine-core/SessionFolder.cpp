/*
 * Makes session folders and reads their owner. openSessionFolder makes sessions/ open to all and
 * sticky, then the session's folder private to whoever makes it. sessionAccount and
 * giveToSessionAccount read that owner back from the folder's stat.
 */
#include "machine-core/SessionFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "protocol/DesktopRequests.h"

namespace os::detail {

namespace {

constexpr mode_t SESSIONS_MODE = 01777;
constexpr mode_t SESSION_MODE = 0700;

// Makes a folder with exactly `mode` (umask left aside); true when it was made here.
bool makeFolder(const std::string& path, mode_t mode) {
    // An existing folder keeps its mode and owner and gives false; the callers here ignore the
    // result.
    if (::mkdir(path.c_str(), mode) != 0) {
        if (errno == EEXIST) return false;
        throw std::runtime_error(path + ": " + std::strerror(errno));
    }
    // mkdir's mode is cut by the umask (01777 would become 01755 under 022), so chmod sets it
    // exactly.
    if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    return true;
}

}  // namespace

std::string openSessionFolder(const std::string& machineFolder, std::uint32_t session) {
    makeFolder(machineFolder + "/" + protocol::SESSIONS_FOLDER, SESSIONS_MODE);
    std::string folder = protocol::sessionFolder(machineFolder, session);
    makeFolder(folder, SESSION_MODE);
    return folder;
}

uid_t sessionAccount(const std::string& sessionFolder) {
    struct stat status {};
    if (::stat(sessionFolder.c_str(), &status) != 0)
        throw std::runtime_error(sessionFolder + ": " + std::strerror(errno));
    return status.st_uid;
}

void giveToSessionAccount(const std::string& sessionFolder, int fd) {
    // Only root can change a file's owner; other processes leave it as made.
    if (::geteuid() != 0) return;
    struct stat status {};
    // Nothing changes when the folder cannot be read or belongs to root, since the file is root's
    // already.
    if (::stat(sessionFolder.c_str(), &status) != 0 || status.st_uid == 0) return;
    if (::fchown(fd, status.st_uid, status.st_gid) != 0)
        throw std::runtime_error(sessionFolder + ": cannot hand a file to the session's account: " +
                                 std::strerror(errno));
}

}  // namespace os::detail
