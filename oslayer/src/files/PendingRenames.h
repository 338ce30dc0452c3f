#pragma once
// Moves and deletions waiting for the machine's next start (MOVEFILE_DELAY_UNTIL_REBOOT). Windows
// keeps them until it restarts; the machine keeps them in a file of its folder, one per line as
// "<source>\t<target>" (full Windows paths; an empty target is a deletion). Nothing carries them out:
// the machine is never restarted.
#include <string>

#include "os/Types.h"

namespace os::detail {

struct PendingRename {
    std::wstring source;
    std::wstring target;  // empty: delete the source
};

// ERROR_SUCCESS, or the code of the failure to record it.
DWORD recordPendingRename(const PendingRename& rename);

}  // namespace os::detail
