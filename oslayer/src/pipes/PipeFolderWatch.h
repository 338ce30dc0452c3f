#pragma once
// Sleeping until the pipes folder changes: a client waiting for a pipe's instance wakes as soon as a
// server's socket file appears there, instead of looking again and again. Any change wakes it (a
// socket file made, moved in or removed, a server's lock file closed as its server ends), and the
// waiter looks at the pipe again; a wait also ends after a bounded time, so that a change the folder
// does not show is noticed all the same.
//
// Each thread keeps its watch for its life: the host takes milliseconds to close one, longer than
// most waits last.
#include "pipes/PipeFolder.h"

namespace os::detail {

class PipeFolderWatch {
public:
    // Starts watching; changes from now on end the next sleep. A watch the host refuses still
    // sleeps, only without waking early.
    explicit PipeFolderWatch(const PipeFolder& folder);

    // Sleeps until the folder changed since the watch began or the last sleep, or `milliseconds`
    // pass.
    void sleep(int milliseconds);

private:
    int fd_;  // the thread's watch; negative when the host refused it
};

}  // namespace os::detail
