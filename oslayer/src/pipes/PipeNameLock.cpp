#include "pipes/PipeNameLock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/HostErrors.h"
#include "os/Errors.h"

namespace os::detail {

namespace {

// Any account may later serve the same name, so the lock file may be opened by every account.
constexpr mode_t SHARED_FILE = 0666;

// Fixed width, so that a record written over an older one never leaves a tail of it.
constexpr char FACTS_FORMAT[] = "%1u %1u %1u %1u %10u\n";
constexpr std::size_t FACTS_LENGTH = 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 10 + 1;

struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

}  // namespace

DWORD PipeNameLock::claim(const PipeFolder& folder, const PipeName& name, const PipeFacts& facts,
                          std::unique_ptr<PipeNameLock>& out) {
    UniqueFd fd(::openat(folder.fd(), name.lockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                         SHARED_FILE));
    if (!fd.valid()) return win32ErrorFromErrno(errno);
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0)
        return (errno == EAGAIN || errno == EACCES) ? ERROR_PIPE_BUSY : win32ErrorFromErrno(errno);
    ::fchmod(fd.get(), SHARED_FILE);  // the umask took bits away when the file was made

    char record[FACTS_LENGTH + 1];
    std::snprintf(record, sizeof record, FACTS_FORMAT, facts.serverReads ? 1u : 0u, facts.serverWrites ? 1u : 0u,
                  facts.messageType ? 1u : 0u, facts.admitsByAccount ? 1u : 0u,
                  static_cast<unsigned>(facts.defaultTimeout));
    if (::pwrite(fd.get(), record, FACTS_LENGTH, 0) != static_cast<ssize_t>(FACTS_LENGTH))
        return win32ErrorFromErrno(errno);
    out.reset(new PipeNameLock(std::move(fd)));
    return ERROR_SUCCESS;
}

PipeServerState findServer(const PipeFolder& folder, const PipeName& name, PipeFacts& facts) {
    UniqueFd fd(::openat(folder.fd(), name.lockFile().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return PipeServerState::None;
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return PipeServerState::None;

    char record[FACTS_LENGTH + 1] = {};
    unsigned reads = 0, writes = 0, message = 0, admits = 0, timeout = 0;
    if (::pread(fd.get(), record, FACTS_LENGTH, 0) != static_cast<ssize_t>(FACTS_LENGTH) ||
        std::sscanf(record, "%u %u %u %u %u", &reads, &writes, &message, &admits, &timeout) != 5)
        return PipeServerState::Starting;
    facts.serverReads = reads != 0;
    facts.serverWrites = writes != 0;
    facts.messageType = message != 0;
    facts.admitsByAccount = admits != 0;
    facts.defaultTimeout = timeout;
    return PipeServerState::Live;
}

}  // namespace os::detail
