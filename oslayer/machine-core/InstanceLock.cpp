#include "machine-core/InstanceLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace os::detail {

namespace {
// Readable by all, so that any account may ask who holds it.
constexpr mode_t LOCK_FILE_MODE = 0644;
}  // namespace

InstanceLock::InstanceLock(const std::string& lockPath) {
    file_.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, LOCK_FILE_MODE));
    if (!file_) throw std::runtime_error(lockPath + ": " + std::strerror(errno));
    // A process-owned (not open-file) lock, so that F_GETLK reports the holder's pid.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = ::fcntl(file_.get(), F_SETLK, &lock) == 0;
    if (!held_ && errno != EAGAIN && errno != EACCES) throw std::runtime_error(lockPath + ": " + std::strerror(errno));
}

}  // namespace os::detail
