#pragma once
// The session desktop's own record of what it showed and took away, read from its log: every
// window that was shown, hidden or closed, and every balloon shown, in the order the desktop did it.
// A test judges by it what a person saw, even of a window or balloon that came and went between two
// looks at the desktop's state.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

struct WindowEvent {
    std::string what;  // "shown", "hidden" or "closed"
    std::string window;
    std::string title;
    int x = 0;
    int y = 0;

    bool operator==(const WindowEvent& other) const {
        return what == other.what && window == other.window && title == other.title && x == other.x && y == other.y;
    }
};

// The events recorded so far by the desktop of `session` of the machine at `machineRoot`; a line the
// desktop is still writing is left for the next read.
std::vector<WindowEvent> windowEvents(const std::string& machineRoot, std::uint32_t session = 1);

// Only the events of windows with this title.
std::vector<WindowEvent> windowEventsTitled(const std::string& machineRoot, const std::string& title,
                                            std::uint32_t session = 1);

// The events as JSON, for a test's message of what it saw.
nlohmann::json describe(const std::vector<WindowEvent>& events);

// A balloon the notification area showed, from the same record.
struct BalloonShown {
    std::string icon;
    std::string title;
    std::string text;
    std::string kind;
};

// The balloons shown so far by the desktop of `session`, in the order it showed them.
std::vector<BalloonShown> balloonsShown(const std::string& machineRoot, std::uint32_t session = 1);

// The balloons as JSON, for a test's message of what it saw.
nlohmann::json describe(const std::vector<BalloonShown>& balloons);

}  // namespace testsupport
