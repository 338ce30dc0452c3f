#pragma once
// A plain window of the test's thread standing in for the hidden frame: the messages posted to it
// stay in the thread's queue until the test takes them, in the order they were posted.
#include <cstddef>
#include <ostream>
#include <vector>

#include "os/Windows.h"

namespace traytest {

struct Posted {
    os::UINT message;
    os::LPARAM lParam;
    bool operator==(const Posted& other) const { return message == other.message && lParam == other.lParam; }
};

// As WM_USER+n with its lParam.
inline void PrintTo(const Posted& posted, std::ostream* out) {
    *out << "WM_USER+" << (posted.message - os::WM_USER) << "(" << posted.lParam << ")";
}

class TestFrame {
public:
    TestFrame();
    ~TestFrame();
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    os::HWND handle() const { return handle_; }
    // The next `count` messages posted to the window, waiting for them; fewer when they did not
    // come within the machine's process time-out.
    std::vector<Posted> take(std::size_t count);
    // The messages posted so far, without waiting.
    std::vector<Posted> takeWaiting();

private:
    os::HWND handle_ = nullptr;
};

}  // namespace traytest
