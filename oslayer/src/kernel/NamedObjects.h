#pragma once
// Named events and mutexes, shared by the processes of the machine.
//
// Each named object is a small file of its namespace folder (ObjectNamespace.h) that every process
// holding the object keeps open and maps. The file holds the object's record: its kind, and the
// event's state word or the mutex's owned word, changed with atomic operations on the shared
// mapping. Two open-file-description locks on the file do the rest; the host drops both when the
// process ends, however it ends:
//   - every holder keeps a shared lock on the presence byte. An object exists while someone holds
//     it: whoever finds no other holder makes the object afresh, as Windows makes a new object once
//     the last handle to the old one has gone;
//   - the process that owns a mutex keeps an exclusive lock on the ownership byte. The owned word
//     stays set when the owner dies without releasing, so the next owner learns the mutex was
//     abandoned.
//
// A process has one object per name (every handle it opens to the name shares it), so that threads
// of one process see one another's ownership as on Windows. Other processes change the record
// without this process knowing: the event's state word is a futex word that whoever sets the event
// wakes, so waiters of every process sleep until then; a mutex has no such word (its owner may
// die without releasing it), so waits that include one look at it again at short intervals
// (Waitable.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/HandleTable.h"
#include "foundation/UniqueFd.h"
#include "kernel/Futex.h"

namespace os::detail {

enum class NamedObjectKind : std::uint32_t { Event = 1, Mutex = 2 };

struct NamedObjectCreation {
    NamedObjectKind kind = NamedObjectKind::Event;
    bool mayCreate = true;     // false: open only an object that exists
    bool manualReset = false;  // events made by this call
    bool initialState = false;
};

struct SharedObjectRecord;

// The record of one named object as this process holds it. The operations are called with the
// process's wait lock held.
class NamedObjectState {
public:
    static DWORD open(const std::string& path, const NamedObjectCreation& creation, bool& created,
                      std::shared_ptr<NamedObjectState>& out);
    ~NamedObjectState();
    NamedObjectState(const NamedObjectState&) = delete;
    NamedObjectState& operator=(const NamedObjectState&) = delete;

    // Events. A manual-reset event tells whether it is set; an auto-reset event that is set is
    // reset in the same step, so exactly one waiter of the machine takes each signal. The state
    // word holds UNSIGNALED_WORD while the event is not set; setting it wakes every process's
    // threads that sleep on the word.
    bool claimSignal();
    void setSignal(bool signaled);
    const FutexWord& signalWord() const;

    // Mutexes. tryLockOwnership takes the ownership lock when no other process holds it (the
    // owner's own retry succeeds too); takeOwnership then marks the mutex owned and tells whether
    // its previous owner abandoned it; releaseOwnership marks it free (unless `abandoned`) and
    // drops the lock.
    bool tryLockOwnership();
    bool takeOwnership();
    void releaseOwnership(bool abandoned);

private:
    NamedObjectState(UniqueFd fd, SharedObjectRecord* record) : fd_(std::move(fd)), record_(record) {}

    UniqueFd fd_;
    SharedObjectRecord* record_;
};

using MakeNamedObject = std::function<std::shared_ptr<KernelObject>(std::shared_ptr<NamedObjectState>)>;

// A new handle to the object `name`: the process's own object of that name when it holds one,
// otherwise the machine's object, opened or (when `creation.mayCreate`) made; `make` builds the
// process's object around the machine-wide state. The last error is ERROR_ALREADY_EXISTS (183) when
// the object existed and 0 when this call made it; `created` says the same. Fails (null, last error
// set) with ERROR_INVALID_HANDLE (6) when the name belongs to an object of another kind,
// ERROR_FILE_NOT_FOUND (2) when an object to open does not exist, or the failures of
// locateNamedObject and of the host.
HANDLE openNamedObject(const std::wstring& name, const NamedObjectCreation& creation, const MakeNamedObject& make,
                       bool& created);

}  // namespace os::detail
