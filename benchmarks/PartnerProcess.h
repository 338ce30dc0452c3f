#pragma once
// A partner process for the benchmarks that measure between two processes: a forked child that runs
// `body` and ends with the benchmark, killed by its pid when the object goes and by the host when
// this process dies first.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

class PartnerProcess {
public:
    template <class Body>
    explicit PartnerProcess(Body body) : pid_(::fork()) {
        if (pid_ != 0) return;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        body();
        ::_exit(1);
    }
    ~PartnerProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    PartnerProcess(const PartnerProcess&) = delete;
    PartnerProcess& operator=(const PartnerProcess&) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_;
};

}  // namespace bench
