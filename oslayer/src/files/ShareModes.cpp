/*
 * Windows share modes are emulated with open-file-description locks on single bytes far past any
 * data. Each opening holds shared locks on bytes naming the access it has and the access it
 * denies. A new opening probes with F_OFD_GETLK whether another description holds a byte that
 * conflicts. ShareGate holds an exclusive flock for its lifetime, so that check-then-hold
 * sequences run under different gates do not interleave. The locks belong to the description and
 * last as long as it does.
 */
#include "files/ShareModes.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "os/Errors.h"

namespace os::detail {

namespace {

// The lock bytes lie far beyond the data of any file; locks there never touch data.
constexpr off_t SHARE_LOCK_BASE = off_t(1) << 62;

// Offsets above SHARE_LOCK_BASE: one byte per access kind and one per denial.
enum class ShareByte : off_t {
    Open = 0,
    Read = 1,
    Write = 2,
    Delete = 3,
    DeniesRead = 4,
    DeniesWrite = 5,
    DeniesDelete = 6,
};

struct flock lockOn(ShareByte byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = SHARE_LOCK_BASE + static_cast<off_t>(byte);
    lock.l_len = 1;
    return lock;
}

// Whether another description holds the byte: a lock that excludes all others would be refused.
bool heldElsewhere(int fd, ShareByte byte) {
    // A write-lock probe conflicts with any lock held by another description. This description's
    // own locks never count. A failed query is treated as no conflict.
    struct flock lock = lockOn(byte, F_WRLCK);
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

bool hold(int fd, ShareByte byte) {
    struct flock lock = lockOn(byte, F_RDLCK);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

ShareGate::ShareGate(int fd) : fd_(fd) {
    int result;
    do result = flock(fd_, LOCK_EX);
    while (result != 0 && errno == EINTR);
    held_ = result == 0;
}

ShareGate::~ShareGate() {
    if (held_) flock(fd_, LOCK_UN);
}

DWORD claimShare(int fd, const ShareClaim& claim) {
    if (claim.accessesData()) {
        bool conflict = (claim.read && heldElsewhere(fd, ShareByte::DeniesRead)) ||
                        (claim.write && heldElsewhere(fd, ShareByte::DeniesWrite)) ||
                        (claim.remove && heldElsewhere(fd, ShareByte::DeniesDelete)) ||
                        (!claim.shareRead && heldElsewhere(fd, ShareByte::Read)) ||
                        (!claim.shareWrite && heldElsewhere(fd, ShareByte::Write)) ||
                        (!claim.shareDelete && heldElsewhere(fd, ShareByte::Delete));
        if (conflict) return ERROR_SHARING_VIOLATION;
    }
    // Every opening holds the Open byte, even one without data access, so openElsewhere sees it.
    // The results of hold are not checked.
    hold(fd, ShareByte::Open);
    if (!claim.accessesData()) return ERROR_SUCCESS;
    if (claim.read) hold(fd, ShareByte::Read);
    if (claim.write) hold(fd, ShareByte::Write);
    if (claim.remove) hold(fd, ShareByte::Delete);
    if (!claim.shareRead) hold(fd, ShareByte::DeniesRead);
    if (!claim.shareWrite) hold(fd, ShareByte::DeniesWrite);
    if (!claim.shareDelete) hold(fd, ShareByte::DeniesDelete);
    return ERROR_SUCCESS;
}

UniqueFd openToInspect(const std::string& hostPath) {
    // Never blocks, not even on a FIFO; write-only when the account may not read the file.
    const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    UniqueFd fd(open(hostPath.c_str(), common | O_RDONLY));
    // A write-only open is tried only when the read-only open failed with EACCES.
    if (!fd.valid() && errno == EACCES) fd.reset(open(hostPath.c_str(), common | O_WRONLY));
    return fd;
}

// Deletion is allowed unless another description denies it.
bool deletionShared(int fd) { return !heldElsewhere(fd, ShareByte::DeniesDelete); }

bool openElsewhere(int fd) { return heldElsewhere(fd, ShareByte::Open); }

}  // namespace os::detail
