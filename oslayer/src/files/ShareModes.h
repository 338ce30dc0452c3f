#pragma once
// Windows sharing between the handles open on one file, in every process of the machine.
//
// Each open file description holds shared open-file-description locks (F_OFD_SETLK) on bytes far
// beyond any data the file could hold: one that says it is open, one for each kind of access it has
// (read, write, delete) and one for each kind it does not share. An open is refused with
// ERROR_SHARING_VIOLATION where an access it asks for meets a holder that does not share it, or a
// kind it does not share meets a holder with that access. The locks go with the description, so
// they end when its last descriptor closes, also when its process dies. Checks and claims run under
// an exclusive flock on the file (ShareGate), so two opens never pass each other.
#include <string>

#include "foundation/UniqueFd.h"
#include "os/Types.h"

namespace os::detail {

struct ShareClaim {
    bool read = false;
    bool write = false;
    bool remove = false;
    bool shareRead = false;
    bool shareWrite = false;
    bool shareDelete = false;

    // Whether the claim takes part in sharing at all: only access to data or deletion does.
    bool accessesData() const { return read || write || remove; }
};

// Holds the file's gate while checks and changes that depend on its handles run.
class ShareGate {
public:
    explicit ShareGate(int fd);
    ~ShareGate();
    ShareGate(const ShareGate&) = delete;
    ShareGate& operator=(const ShareGate&) = delete;

private:
    int fd_;
    bool held_;
};

// With the gate held. Checks the claim against the other handles of the file and, when it fits,
// records it on `fd` (which must be open for reading): ERROR_SUCCESS or ERROR_SHARING_VIOLATION.
// Every open is recorded as open, also one without access to data.
DWORD claimShare(int fd, const ShareClaim& claim);

// A descriptor of the file at a host path to take its gate and look at its handles with; invalid
// when the file cannot be opened (nothing is known of its handles then).
UniqueFd openToInspect(const std::string& hostPath);

// With the gate held, for deleting or renaming the file: whether every open handle shares deletion.
bool deletionShared(int fd);
// With the gate held: whether any handle (of any description other than `fd`'s) is open on the file.
bool openElsewhere(int fd);

}  // namespace os::detail
