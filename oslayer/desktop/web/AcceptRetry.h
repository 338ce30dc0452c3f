#pragma once
// What an acceptor does after a failed accept (no descriptor left, say): it waits before trying
// again, longer after each failure of a run, instead of trying at once in a loop that takes a whole
// processor; and it logs the run once, when it starts and when it ends, not once per try.
#include <chrono>
#include <functional>
#include <string>

namespace os::desktop::web {

class AcceptRetry {
public:
    // `what` names the acceptor in the log lines ("desktop socket").
    AcceptRetry(std::string what, std::function<void(const std::string&)> log)
        : what_(std::move(what)), log_(std::move(log)) {}

    // The pause before the next try after a failure for `reason`; the first failure of a run is logged.
    std::chrono::milliseconds failed(const std::string& reason);
    // An accept worked: a run of failures ends, with its count logged.
    void succeeded();

private:
    std::string what_;
    std::function<void(const std::string&)> log_;
    unsigned failures_ = 0;
    std::chrono::milliseconds pause_{0};
};

}  // namespace os::desktop::web
