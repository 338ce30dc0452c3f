/*
 * Opens named events and mutexes as small files that every holding process maps, and keeps each
 * process to one object per name. openNamedObject first looks in the process registry under its
 * lock. It then makes the namespace folders, calls NamedObjectState::open, builds the object with
 * `make`, and records it by path. NamedObjectState::open decides through the presence-byte lock
 * whether this caller makes the record or waits until it is made. After that, the state's methods
 * change the mapped record only with atomic operations, because other processes change it too.
 */
#include "kernel/NamedObjects.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <new>

#include "base/HostErrors.h"
#include "base/ObjectNamespace.h"
#include "kernel/Waitable.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"

namespace os::detail {

// The record is the whole mapped file; ftruncate zero-fills it before the maker constructs it in
// place.
struct SharedObjectRecord {
    std::atomic<std::uint32_t> kind;
    std::atomic<std::uint32_t> manualReset;
    FutexWord signaled;               // events: 1 while set, UNSIGNALED_WORD otherwise
    std::atomic<std::uint32_t> owned;  // mutexes: set from take to release, and after an owner died
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the record is shared between processes");

namespace {

// Each lock covers a separate byte, so a process's presence lock never conflicts with an ownership
// lock.
constexpr off_t OWNERSHIP_BYTE = 0;
constexpr off_t PRESENCE_BYTE = 1;
// Processes of every account share the objects of a namespace.
constexpr mode_t SHARED_STICKY_FOLDER = 01777;
constexpr mode_t SHARED_FILE = 0666;

// Open-file-description locks belong to the descriptor's open file, so two opens of one file
// conflict even within one process. A signal during a wait retries the lock; with `wait` false, a
// lock held elsewhere returns false at once.
bool lockByte(int fd, off_t byte, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// EEXIST counts as success, and the existing folder keeps whatever mode it has.
DWORD makeSharedFolder(const std::string& path) {
    if (::mkdir(path.c_str(), SHARED_STICKY_FOLDER) == 0) {
        ::chmod(path.c_str(), SHARED_STICKY_FOLDER);  // the umask took bits away
        return ERROR_SUCCESS;
    }
    return errno == EEXIST ? ERROR_SUCCESS : win32ErrorFromErrno(errno);
}

// Makes the parent (everything before the last '/') first, then the namespace folder inside it.
DWORD makeNamespaceFolder(const std::string& folder) {
    const std::string objects = folder.substr(0, folder.rfind('/'));
    if (DWORD failed = makeSharedFolder(objects)) return failed;
    return makeSharedFolder(folder);
}

struct Entry {
    NamedObjectKind kind;
    std::weak_ptr<KernelObject> object;
};

// The process's objects by location, so that every handle the process opens to a name shares one.
struct Registry {
    PlainMutex lock;
    std::map<std::string, Entry> entries GUARDED_BY(lock);
};

Registry& registry() {
    static Registry* instance = new Registry;  // outlives statics that may still open objects
    return *instance;
}

HANDLE fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

}  // namespace

DWORD NamedObjectState::open(const std::string& path, const NamedObjectCreation& creation, bool& created,
                             std::shared_ptr<NamedObjectState>& out) {
    // O_CREAT only when creating is allowed, so opening a missing name fails with the host's
    // not-found error.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (creation.mayCreate ? O_CREAT : 0);
    UniqueFd fd(::open(path.c_str(), flags, SHARED_FILE));
    if (!fd) return win32ErrorFromErrno(errno);
    ::fchmod(fd.get(), SHARED_FILE);  // the umask took bits away when the file was made

    // Whoever finds no other holder makes the object; the others wait until it is made.
    created = lockByte(fd.get(), PRESENCE_BYTE, F_WRLCK, false);
    // Winning the exclusive presence lock means nobody holds the object. A leftover file then
    // counts as absent for a pure open, and its old record is wiped by truncating to zero before
    // resizing.
    if (created) {
        if (!creation.mayCreate) return ERROR_FILE_NOT_FOUND;
        if (::ftruncate(fd.get(), 0) != 0 || ::ftruncate(fd.get(), sizeof(SharedObjectRecord)) != 0)
            return win32ErrorFromErrno(errno);
    } else {
        // Blocks while the maker holds the exclusive lock, so the record is complete before it is
        // read.
        if (!lockByte(fd.get(), PRESENCE_BYTE, F_RDLCK, true)) return win32ErrorFromErrno(errno);
        struct stat status {};
        if (::fstat(fd.get(), &status) != 0) return win32ErrorFromErrno(errno);
        if (status.st_size < static_cast<off_t>(sizeof(SharedObjectRecord))) return ERROR_INVALID_HANDLE;
    }

    void* mapping = ::mmap(nullptr, sizeof(SharedObjectRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (mapping == MAP_FAILED) return win32ErrorFromErrno(errno);
    SharedObjectRecord* record = nullptr;
    if (created) {
        // Only the maker constructs the record; others view the bytes already written.
        record = new (mapping) SharedObjectRecord{};
        record->kind = static_cast<std::uint32_t>(creation.kind);
        record->manualReset = creation.manualReset ? 1 : 0;
        record->signaled = creation.initialState ? 1 : UNSIGNALED_WORD;
        record->owned = 0;
        lockByte(fd.get(), PRESENCE_BYTE, F_RDLCK, false);  // from making to holding: never refused
    } else {
        record = static_cast<SharedObjectRecord*>(mapping);
        // On a kind mismatch, returning drops the descriptor, and with it this open's presence
        // lock.
        if (record->kind != static_cast<std::uint32_t>(creation.kind)) {
            ::munmap(mapping, sizeof(SharedObjectRecord));
            return ERROR_INVALID_HANDLE;
        }
    }
    // The state now owns the mapping and the descriptor; its destructor unmaps.
    out.reset(new NamedObjectState(std::move(fd), record));
    return ERROR_SUCCESS;
}

NamedObjectState::~NamedObjectState() { ::munmap(record_, sizeof(SharedObjectRecord)); }

bool NamedObjectState::claimSignal() {
    // A manual-reset event is only read. For auto-reset, the compare-exchange from 1 lets exactly
    // one claimant on the machine take each signal.
    if (record_->manualReset != 0) return record_->signaled != UNSIGNALED_WORD;
    std::uint32_t set = 1;
    return record_->signaled.compare_exchange_strong(set, UNSIGNALED_WORD);
}

void NamedObjectState::setSignal(bool signaled) {
    if (!signaled) {
        record_->signaled = UNSIGNALED_WORD;
        return;
    }
    // Threads sleep on the word only while the event is not set, so a set that finds it set has
    // nobody to wake.
    if (record_->signaled.exchange(1) == UNSIGNALED_WORD) wakeFutexSleepers(record_->signaled, true);
}

const FutexWord& NamedObjectState::signalWord() const { return record_->signaled; }

bool NamedObjectState::tryLockOwnership() { return lockByte(fd_.get(), OWNERSHIP_BYTE, F_WRLCK, false); }

// A previous value of 1 means the last owner never cleared the word and so abandoned the mutex.
bool NamedObjectState::takeOwnership() { return record_->owned.exchange(1) != 0; }

void NamedObjectState::releaseOwnership(bool abandoned) {
    // An abandoned release leaves the word set so that the next takeOwnership reports the
    // abandonment.
    if (!abandoned) record_->owned = 0;
    lockByte(fd_.get(), OWNERSHIP_BYTE, F_UNLCK, false);
}

HANDLE openNamedObject(const std::wstring& name, const NamedObjectCreation& creation, const MakeNamedObject& make,
                       bool& created) {
    created = false;
    ObjectLocation location;
    if (DWORD failed = locateNamedObject(name, location)) return fail(failed);

    Registry& processObjects = registry();
    // Held across the open so that two threads opening one name end up sharing one object.
    PlainLock guard(processObjects.lock);
    auto entry = processObjects.entries.find(location.path());
    if (entry != processObjects.entries.end()) {
        // An expired entry is erased, and the name is opened again from the file.
        if (auto object = entry->second.object.lock()) {
            if (entry->second.kind != creation.kind) return fail(ERROR_INVALID_HANDLE);
            HANDLE handle = insertHandle(std::move(object));
            SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
        processObjects.entries.erase(entry);
    }

    if (creation.mayCreate)
        if (DWORD failed = makeNamespaceFolder(location.folder)) return fail(failed);
    std::shared_ptr<NamedObjectState> state;
    if (DWORD failed = NamedObjectState::open(location.path(), creation, created, state)) return fail(failed);
    std::shared_ptr<KernelObject> object = make(std::move(state));
    // Only a weak pointer is kept, so closing the last handle frees the state and drops its
    // presence lock.
    processObjects.entries[location.path()] = Entry{creation.kind, object};
    HANDLE handle = insertHandle(std::move(object));
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

}  // namespace os::detail
