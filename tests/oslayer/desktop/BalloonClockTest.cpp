// The desktop ends the notification area's balloons when their time is up, whether or not a browser
// shows the session.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "BalloonClock.h"
#include "support/TimeFactor.h"

namespace {

using Json = nlohmann::json;

// The icons as the session's state shows them; the clock's time-out drops the balloon, as the shell does.
struct Area {
    Json icons = Json::array();
    std::vector<std::string> timedOut;

    void show(const std::string& id, const Json& balloon) { icons.push_back({{"id", id}, {"balloon", balloon}}); }
    void drop(const std::string& id) {
        for (Json& icon : icons)
            if (icon["id"] == id) icon["balloon"] = nullptr;
    }
};

Json balloon(const std::string& text, int timeoutMs) {
    return {{"title", "KWZ TPN"}, {"text", text}, {"kind", "info"}, {"timeoutMs", timeoutMs}};
}

// The clock on the area: each time-out is recorded and drops the balloon, then `afterTimeOut` runs.
class BalloonClock : public ::testing::Test {
protected:
    boost::asio::io_context io;
    Area area;
    std::function<void(const std::string&)> afterTimeOut;
    os::desktop::BalloonClock clock{io, [this] { return area.icons; }, [this](const std::string& id) {
                                        area.timedOut.push_back(id);
                                        area.drop(id);
                                        if (afterTimeOut) afterTimeOut(id);
                                    }};
};

// The real time ends a balloon: the loop runs until nothing is left to wait for, which is as soon
// as the balloon has gone, or until a deadline that only a clock that never fires reaches.
TEST_F(BalloonClock, ABalloonEndsWhenItsTimeIsUpWithNobodyLooking) {
    area.show("icon-1", balloon("Threat removed", 20));
    area.show("icon-2", nullptr);
    clock.follow();
    io.run_for(testsupport::scaledDeadline(std::chrono::seconds(20)));
    EXPECT_EQ(area.timedOut, std::vector<std::string>{"icon-1"});
}

TEST_F(BalloonClock, ABalloonThatWentBeforeItsTimeIsLeftAlone) {
    area.show("icon-1", balloon("Threat removed", 200));
    clock.follow();
    area.drop("icon-1");  // the person clicked it, or the program took it away
    clock.follow();
    io.run_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(area.timedOut.empty());
}

// On the held clock, so that only the balloons' times decide the order, however late a busy machine
// lets the test's thread see the first one end.
TEST_F(BalloonClock, EachBalloonEndsInItsOwnTimeAndANewOneStartsItsTimeAgain) {
    // The program shows its next balloon as soon as the first has gone.
    afterTimeOut = [this](const std::string& id) {
        if (id == "icon-1" && area.timedOut.size() == 1) area.icons[0]["balloon"] = balloon("Update available", 20);
    };
    clock.hold();
    area.show("icon-1", balloon("Threat removed", 20));
    area.show("icon-2", balloon("Scan finished", 300));
    clock.follow();
    const struct {
        int advanceMs;
        std::vector<std::string> timedOut;  // in the order the balloons ended, once the clock has moved
    } steps[] = {
        {20, {"icon-1"}},
        {19, {"icon-1"}},  // the next balloon's time started when it showed, 20 ms in
        {1, {"icon-1", "icon-1"}},
        {259, {"icon-1", "icon-1"}},
        {1, {"icon-1", "icon-1", "icon-2"}},
    };
    int heldMs = 0;
    for (const auto& step : steps) {
        EXPECT_TRUE(clock.advance(std::chrono::milliseconds(step.advanceMs)));
        heldMs += step.advanceMs;
        EXPECT_EQ(area.timedOut, step.timedOut) << "at " << heldMs << " ms";
    }
}

// A test holds the clock: the real time then never ends a balloon (the loop would wait for it), only
// the held time moved past the balloon's time does.
TEST_F(BalloonClock, AHeldClockEndsABalloonOnlyWhenMovedPastItsTime) {
    EXPECT_FALSE(clock.advance(std::chrono::milliseconds(1))) << "the clock follows the real time until held";
    clock.hold();
    area.show("icon-1", balloon("Threat removed", 20));
    clock.follow();
    io.run();
    EXPECT_TRUE(area.timedOut.empty());
    EXPECT_TRUE(clock.advance(std::chrono::milliseconds(19)));
    EXPECT_TRUE(area.timedOut.empty());
    EXPECT_TRUE(clock.advance(std::chrono::milliseconds(1)));
    EXPECT_EQ(area.timedOut, std::vector<std::string>{"icon-1"});
}

}  // namespace
