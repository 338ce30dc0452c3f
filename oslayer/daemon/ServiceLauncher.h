#pragma once
// The processes of own-process services: started by the daemon, watched until they end, and ended
// with the daemon.
//
// Each process is started and then waited for by a thread of its own, which lives exactly as long
// as the process. The process asks the kernel to kill it when that thread ends (as the services of
// Windows do not outlive the system), so no service is left running without its daemon, whatever
// way the daemon goes.
#include <sys/types.h>

#include <functional>
#include <future>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "os/PlainMutex.h"
#include "os/Types.h"

namespace os::daemon {

struct LaunchPlan {
    std::string program;                   // host path, given to execve
    std::vector<std::string> arguments;    // argv, the program's path first
    std::vector<std::string> environment;  // NAME=value
    std::string workingDirectory;          // kept as it is when the process cannot enter it
};

class ServiceLauncher {
public:
    // Called on the process's watching thread once it has ended.
    using EndHandler = std::function<void(pid_t pid)>;

    explicit ServiceLauncher(EndHandler onEnd) : onEnd_(std::move(onEnd)) {}
    // Kills the processes that still run and waits for their threads.
    ~ServiceLauncher();
    ServiceLauncher(const ServiceLauncher&) = delete;
    ServiceLauncher& operator=(const ServiceLauncher&) = delete;

    // Starts the program; returns its pid once it runs it, or 0 with the Win32 error of the
    // failure (2 no such program, 5 not executable, 193 not a program ...) in `error`. The end
    // handler is called only for a process that started.
    pid_t launch(const LaunchPlan& plan, DWORD& error);
    // Kills a process this launcher started, if it still runs.
    void kill(pid_t pid);
    // Kills every process and waits until each has ended and its end handler has returned.
    void endAll();

private:
    // Under the launcher's lock, but for the thread, which only its starter and endAll touch.
    struct Watch {
        pid_t pid = 0;
        // Whether the process may still be signalled: it is not reaped (so its pid is not reused)
        // while this is set.
        bool running = false;
        std::thread thread;
        bool finished = false;
    };

    // What a launch learns from its watching thread: the pid, or 0 and the error.
    using Started = std::pair<pid_t, DWORD>;

    void watch(Watch& watch, const LaunchPlan& plan, std::promise<Started> started);
    // Joins the threads of processes that have ended.
    void reapFinished() REQUIRES(lock_);

    EndHandler onEnd_;
    PlainMutex lock_;
    std::list<Watch> watches_ GUARDED_BY(lock_);
    bool ending_ GUARDED_BY(lock_) = false;
};

}  // namespace os::daemon
