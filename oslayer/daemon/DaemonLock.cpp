#include "DaemonLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "protocol/Protocol.h"

namespace os::daemon {

namespace {
// Readable by all, so that any account may ask who holds it.
constexpr mode_t LOCK_FILE_MODE = 0644;
}  // namespace

DaemonLock::DaemonLock(const std::string& machineFolder) {
    std::string path = protocol::daemonLockPath(machineFolder);
    file_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, LOCK_FILE_MODE));
    if (!file_.valid()) throw std::runtime_error(path + ": " + std::strerror(errno));
    // A process-owned (not open-file) lock, so that F_GETLK reports the holder's pid.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = ::fcntl(file_.get(), F_SETLK, &lock) == 0;
    if (!held_ && errno != EAGAIN && errno != EACCES) throw std::runtime_error(path + ": " + std::strerror(errno));
}

}  // namespace os::daemon
