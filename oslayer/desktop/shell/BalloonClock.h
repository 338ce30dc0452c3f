#pragma once
// Ends each balloon of the notification area when its time is up, as the shell does whether or not
// anyone looks at the desktop: a browser's view of the session only shows balloons, and a view that
// is closed or loaded anew must not keep one up for ever.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

namespace os::desktop {

class BalloonClock {
public:
    // `icons` gives the notification area's icons as the session's state shows them (each with its
    // "id" and its "balloon" or null); `timeOut` ends the balloon of the icon with that id; `started`,
    // when given, hears of each balloon that is new or changed as its time starts.
    BalloonClock(boost::asio::io_context& io, std::function<nlohmann::json()> icons,
                 std::function<void(const std::string& iconId)> timeOut,
                 std::function<void(const std::string& iconId, const nlohmann::json& balloon)> started = {});

    // Looks at the icons again after a change: a balloon that is new or changed starts its time, one
    // that went is forgotten.
    void follow();

    // From now on the balloons' time stands still and moves only by advance(): a test decides when
    // a balloon's time is up, however slowly a busy machine runs the session. There is no way back.
    void hold();
    // Moves the held time on by `by` and ends every balloon whose time is then up; false (nothing
    // done) while the clock follows the real time.
    bool advance(std::chrono::milliseconds by);

private:
    using Clock = std::chrono::steady_clock;
    struct Shown {
        std::string balloon;  // the balloon as the state shows it: a change restarts its time
        Clock::time_point due;
    };

    Clock::time_point now() const { return heldAt_ ? *heldAt_ : Clock::now(); }
    void arm();
    void expire();

    boost::asio::steady_timer timer_;
    std::function<nlohmann::json()> icons_;
    std::function<void(const std::string&)> timeOut_;
    std::function<void(const std::string&, const nlohmann::json&)> started_;
    std::map<std::string, Shown> shown_;  // by icon id
    std::optional<Clock::time_point> heldAt_;  // the time while it stands still
};

}  // namespace os::desktop
