#pragma once
// The outside logging library the programs import: named logs that route each message written to
// them to the appenders attached to the log. The system asks five things of it: find a log by
// name, attach an appender, ask whether a log is enabled, write a message and flush the cache.
//
// Until the cache is first flushed the library does not yet know which logs will get appenders:
// every log counts as enabled and messages are kept in the manager's cache, in the order written.
// flush_log_cache hands the kept messages to the appenders then attached and ends the caching for
// good; from then on a message goes to the appenders at once, and a log is enabled when it has an
// appender. A message reaches each appender of its log exactly once, in the order written, and
// never while another call of the same log's appenders is running.
//
// Levels are carried for the callers' sake: the logs have no threshold of their own, so a log
// accepts every level.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace os::logging {

// An appender receives the name of the log a message was written to and the message.
using appender = std::function<void(const std::string& logName, const std::string& message)>;

namespace detail {
struct log_state;
struct manager_state;
}  // namespace detail

// A named log, as found by find_log_by_name. Copies name the same log.
class logger {
public:
    bool is_enabled(int level) const;

private:
    friend logger find_log_by_name(class manager& owner, const std::string& name);
    friend void write_msg(class manager& owner, logger& log, const std::string& message, int level);
    std::shared_ptr<detail::log_state> state_;
};

// The program's one registry of named logs, with its message cache.
class manager {
public:
    manager();
    ~manager();
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;

private:
    friend logger find_log_by_name(manager& owner, const std::string& name);
    friend void add_appender(manager& owner, const std::string& logName, appender call, const std::string& appenderName,
                             int order);
    friend void write_msg(manager& owner, logger& log, const std::string& message, int level);
    friend void flush_log_cache();
    std::shared_ptr<detail::manager_state> state_;
};

// The log of that name, created on first use.
logger find_log_by_name(manager& owner, const std::string& name);

// Attaches `call` to the named log (created when missing). A log calls its appenders in ascending
// order of `order`, appenders of equal order in the order attached; an appender attached under the
// name of one already on the log replaces it.
void add_appender(manager& owner, const std::string& logName, appender call, const std::string& appenderName,
                  int order);

// Hands the message to the log's appenders (or to the cache, see above). An exception thrown by an
// appender reaches the caller; the appenders after it do not get that message.
void write_msg(manager& owner, logger& log, const std::string& message, int level);

// Delivers every cached message of every manager and ends caching.
void flush_log_cache();

}  // namespace os::logging
