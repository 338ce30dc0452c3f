#include "pipes/PipeNameLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/HostErrors.h"
#include "os/Errors.h"

namespace os::detail {

namespace {

// Any account may later serve the same name, so the lock file may be opened by every account.
constexpr mode_t SHARED_FILE = 0666;

// The server's facts and its process id, fixed width.
constexpr char FACTS_FORMAT[] = "%1u %1u %1u %1u %10u %10u\n";
constexpr std::size_t FACTS_LENGTH = 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 10 + 1 + 10 + 1;
// The host closes a killed process's files a moment after its parent has reaped it; until then its
// lock and listening socket still stand. A claim on a name whose holder has gone waits this long
// for the host to let go.
constexpr auto DEAD_HOLDER_GRACE = std::chrono::seconds(2);
constexpr auto DEAD_HOLDER_POLL = std::chrono::milliseconds(1);

struct LockRecord {
    PipeFacts facts;
    pid_t serverProcess = 0;
};

bool readRecord(int fd, LockRecord& out) {
    char record[FACTS_LENGTH + 1] = {};
    unsigned reads = 0, writes = 0, message = 0, admits = 0, timeout = 0, process = 0;
    if (::pread(fd, record, FACTS_LENGTH, 0) != static_cast<ssize_t>(FACTS_LENGTH) ||
        std::sscanf(record, "%u %u %u %u %u %u", &reads, &writes, &message, &admits, &timeout, &process) != 6)
        return false;
    out.facts.serverReads = reads != 0;
    out.facts.serverWrites = writes != 0;
    out.facts.messageType = message != 0;
    out.facts.admitsByAccount = admits != 0;
    out.facts.defaultTimeout = timeout;
    out.serverProcess = static_cast<pid_t>(process);
    return true;
}

// A process that no longer exists, not even as a zombie; another account's process exists.
bool processHasGone(pid_t process) { return process > 0 && ::kill(process, 0) != 0 && errno == ESRCH; }

bool holderHasGone(int fd) {
    LockRecord record;
    return readRecord(fd, record) && processHasGone(record.serverProcess);
}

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
    if (!fd) return win32ErrorFromErrno(errno);
    struct flock lock = wholeFile(F_WRLCK);
    const auto giveUp = std::chrono::steady_clock::now() + DEAD_HOLDER_GRACE;
    while (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) {
        if (errno != EAGAIN && errno != EACCES) return win32ErrorFromErrno(errno);
        if (!holderHasGone(fd.get()) || std::chrono::steady_clock::now() >= giveUp) return ERROR_PIPE_BUSY;
        std::this_thread::sleep_for(DEAD_HOLDER_POLL);
        lock = wholeFile(F_WRLCK);
    }
    ::fchmod(fd.get(), SHARED_FILE);  // the umask took bits away when the file was made
    // Until the new record is whole, clients see a server that is starting, not the old one.
    if (::ftruncate(fd.get(), 0) != 0) return win32ErrorFromErrno(errno);

    char record[FACTS_LENGTH + 1];
    std::snprintf(record, sizeof record, FACTS_FORMAT, facts.serverReads ? 1u : 0u, facts.serverWrites ? 1u : 0u,
                  facts.messageType ? 1u : 0u, facts.admitsByAccount ? 1u : 0u,
                  static_cast<unsigned>(facts.defaultTimeout), static_cast<unsigned>(::getpid()));
    if (::pwrite(fd.get(), record, FACTS_LENGTH, 0) != static_cast<ssize_t>(FACTS_LENGTH))
        return win32ErrorFromErrno(errno);
    out.reset(new PipeNameLock(std::move(fd)));
    return ERROR_SUCCESS;
}

PipeServerState findServer(const PipeFolder& folder, const PipeName& name, PipeFacts& facts) {
    UniqueFd fd(::openat(folder.fd(), name.lockFile().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return PipeServerState::None;
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return PipeServerState::None;

    LockRecord record;
    if (!readRecord(fd.get(), record)) return PipeServerState::Starting;
    if (processHasGone(record.serverProcess)) return PipeServerState::None;
    facts = record.facts;
    return PipeServerState::Live;
}

}  // namespace os::detail
