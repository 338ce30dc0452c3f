#pragma once
// A server's claim on a pipe name: an open-file-description lock on the name's lock file, held while
// the server handle lives. The host drops it when the process ends, so a server that died leaves no
// claim behind, only files the next server replaces. The lock file also tells clients how the pipe
// was created (PipeFacts), which they need before they connect, and which process serves it: the
// host lets go of a killed process's lock a moment after the process is gone, and in that moment
// its name is already free.
#include <memory>

#include "foundation/UniqueFd.h"
#include "pipes/PipeFolder.h"
#include "pipes/PipeName.h"

namespace os::detail {

struct PipeFacts {
    bool serverReads = false;
    bool serverWrites = false;
    bool messageType = false;
    bool admitsByAccount = false;  // made with a security descriptor: clients ask for admission (PipeAdmission.h)
    DWORD defaultTimeout = 0;      // milliseconds
};

class PipeNameLock {
public:
    // Claims the name and publishes `facts`. Returns 0, ERROR_PIPE_BUSY (231) when a live server
    // holds the name, or the host's failure.
    static DWORD claim(const PipeFolder& folder, const PipeName& name, const PipeFacts& facts,
                       std::unique_ptr<PipeNameLock>& out);

private:
    explicit PipeNameLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

enum class PipeServerState {
    None,      // no live server holds the name
    Starting,  // a server has just claimed the name and not yet published its facts
    Live,      // a live server holds the name; its facts are known
};

// What a client can learn of the name's server without connecting.
PipeServerState findServer(const PipeFolder& folder, const PipeName& name, PipeFacts& facts);

}  // namespace os::detail
