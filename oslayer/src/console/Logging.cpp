// The outside logging library: named logs, their appenders, and the cache that keeps messages
// until the program has attached its appenders.
#include "os/Logging.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "os/PlainMutex.h"

namespace os::logging {

namespace detail {

struct log_state {
    struct attached {
        std::string name;
        int order;
        appender call;
    };

    explicit log_state(std::string logName, std::weak_ptr<manager_state> manager)
        : name(std::move(logName)), owner(std::move(manager)) {}

    const std::string name;
    const std::weak_ptr<manager_state> owner;
    // Held while the appender list changes and while the appenders run, so they never overlap.
    PlainMutex lock;
    std::vector<attached> appenders GUARDED_BY(lock);  // ascending order

    void deliver(const std::string& message) {
        PlainLock guard(lock);
        for (const attached& a : appenders) a.call(name, message);
    }

    bool hasAppenders() {
        PlainLock guard(lock);
        return !appenders.empty();
    }
};

struct manager_state {
    // Held while the logs or the cache change; a flush delivers under it, so a message written
    // after the flush cannot overtake the cached ones.
    PlainMutex lock;
    std::map<std::string, std::shared_ptr<log_state>> logs GUARDED_BY(lock);
    bool caching GUARDED_BY(lock) = true;
    std::vector<std::pair<std::shared_ptr<log_state>, std::string>> cache GUARDED_BY(lock);

    void flush() {
        PlainLock guard(lock);
        for (auto& [log, message] : cache) log->deliver(message);
        cache.clear();
        caching = false;
    }
};

}  // namespace detail

namespace {

// Every manager alive, for flush_log_cache, which names none.
struct Managers {
    PlainMutex lock;
    std::vector<std::weak_ptr<detail::manager_state>> all GUARDED_BY(lock);
};

Managers& managers() {
    static Managers* instance = new Managers;  // outlives managers destroyed at exit
    return *instance;
}

std::shared_ptr<detail::log_state> findOrCreate(const std::shared_ptr<detail::manager_state>& owner,
                                                const std::string& name) {
    PlainLock guard(owner->lock);
    auto& slot = owner->logs[name];
    if (!slot) slot = std::make_shared<detail::log_state>(name, owner);
    return slot;
}

}  // namespace

bool logger::is_enabled(int /*level*/) const {
    if (!state_) return false;
    if (auto owner = state_->owner.lock()) {
        PlainLock guard(owner->lock);
        if (owner->caching) return true;
    }
    return state_->hasAppenders();
}

manager::manager() : state_(std::make_shared<detail::manager_state>()) {
    Managers& registry = managers();
    PlainLock guard(registry.lock);
    registry.all.erase(std::remove_if(registry.all.begin(), registry.all.end(),
                                      [](const auto& weak) { return weak.expired(); }),
                       registry.all.end());
    registry.all.push_back(state_);
}

manager::~manager() = default;

logger find_log_by_name(manager& owner, const std::string& name) {
    logger found;
    found.state_ = findOrCreate(owner.state_, name);
    return found;
}

void add_appender(manager& owner, const std::string& logName, appender call, const std::string& appenderName,
                  int order) {
    std::shared_ptr<detail::log_state> log = findOrCreate(owner.state_, logName);
    PlainLock guard(log->lock);
    auto& list = log->appenders;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& a) { return a.name == appenderName; }),
               list.end());
    auto position = std::upper_bound(list.begin(), list.end(), order,
                                     [](int wanted, const auto& a) { return wanted < a.order; });
    list.insert(position, detail::log_state::attached{appenderName, order, std::move(call)});
}

void write_msg(manager& owner, logger& log, const std::string& message, int /*level*/) {
    if (!log.state_) return;
    {
        PlainLock guard(owner.state_->lock);
        if (owner.state_->caching) {
            owner.state_->cache.emplace_back(log.state_, message);
            return;
        }
    }
    log.state_->deliver(message);
}

void flush_log_cache() {
    std::vector<std::shared_ptr<detail::manager_state>> alive;
    {
        Managers& registry = managers();
        PlainLock guard(registry.lock);
        for (const auto& weak : registry.all)
            if (auto state = weak.lock()) alive.push_back(std::move(state));
    }
    for (const auto& state : alive) state->flush();
}

}  // namespace os::logging
