/*
 * Times the balloons of notification icons. follow reads the icons, starts a timeout for each
 * balloon that is new or changed, keeps the due time of one that is unchanged, and drops balloons
 * no longer shown. arm then sets one timer for the earliest due time. When that time comes, expire
 * calls timeOut for each due balloon and follows again. Holding the clock stops the real timer,
 * and advance moves the held time on.
 */
#include "BalloonClock.h"

#include <vector>

namespace os::desktop {

BalloonClock::BalloonClock(boost::asio::io_context& io, std::function<nlohmann::json()> icons,
                           std::function<void(const std::string& iconId)> timeOut,
                           std::function<void(const std::string& iconId, const nlohmann::json& balloon)> started)
    : timer_(io), icons_(std::move(icons)), timeOut_(std::move(timeOut)), started_(std::move(started)) {}

void BalloonClock::follow() {
    const Clock::time_point now = this->now();
    std::map<std::string, Shown> stillShown;
    for (const nlohmann::json& icon : icons_()) {
        const auto balloon = icon.find("balloon");
        if (balloon == icon.end() || !balloon->is_object()) continue;
        const std::string id = icon.at("id").get<std::string>();
        // A balloon is compared by its dumped text: a change in any field, the timeout included,
        // counts as a new balloon and restarts its timeout.
        const std::string text = balloon->dump();
        const auto known = shown_.find(id);
        if (known != shown_.end() && known->second.balloon == text) {
            stillShown.emplace(id, known->second);
        } else {
            // A missing timeoutMs gives 0, so the balloon is due at once; with 5000 it is due five
            // seconds after this follow.
            const auto timeout = std::chrono::milliseconds(balloon->value("timeoutMs", std::uint64_t{0}));
            stillShown.emplace(id, Shown{text, now + timeout});
            if (started_) started_(id, *balloon);
        }
    }
    shown_ = std::move(stillShown);
    arm();
}

void BalloonClock::hold() {
    // Holding a second time keeps the first held time.
    if (heldAt_) return;
    heldAt_ = Clock::now();
    arm();
}

bool BalloonClock::advance(std::chrono::milliseconds by) {
    if (!heldAt_) return false;
    *heldAt_ += by;
    expire();
    return true;
}

void BalloonClock::arm() {
    // Cancelling first makes a pending wait end with an error, so it does not expire anything;
    // with nothing shown or the clock held, no timer is set again.
    timer_.cancel();
    if (shown_.empty() || heldAt_) return;
    Clock::time_point first = Clock::time_point::max();
    for (const auto& entry : shown_) first = std::min(first, entry.second.due);
    timer_.expires_at(first);
    timer_.async_wait([this](const boost::system::error_code& error) {
        if (!error) expire();
    });
}

void BalloonClock::expire() {
    const Clock::time_point now = this->now();
    std::vector<std::string> due;
    for (const auto& entry : shown_)
        if (entry.second.due <= now) due.push_back(entry.first);
    for (const std::string& id : due) {
        shown_.erase(id);
        timeOut_(id);
    }
    follow();
}

}  // namespace os::desktop
