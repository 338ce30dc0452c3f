#pragma once
// A window for the window layer's tests: it records every message its procedure gets (with the
// thread it ran on) and answers WM_NCCREATE and WM_CREATE as the test says; everything else goes
// to DefWindowProcW.
#include <memory>
#include <string>
#include <vector>

#include "os/Windows.h"

namespace windowtests {

struct Received {
    os::UINT message;
    os::WPARAM wParam;
    os::LPARAM lParam;
    os::DWORD threadId;
};

class RecordedWindow {
public:
    struct Options {
        os::DWORD style = os::WS_OVERLAPPEDWINDOW;
        os::HWND parent = nullptr;
        os::LRESULT answerToNcCreate = os::TRUE;
        os::LRESULT answerToCreate = 0;
        const wchar_t* title = L"recorded";
        os::HMENU menu = nullptr;
    };

    RecordedWindow() : RecordedWindow(Options{}) {}
    explicit RecordedWindow(const Options& options);
    ~RecordedWindow();
    RecordedWindow(const RecordedWindow&) = delete;
    RecordedWindow& operator=(const RecordedWindow&) = delete;

    // Null when creation failed.
    os::HWND handle() const { return handle_; }
    // The messages received so far, in order.
    std::vector<Received> received() const;
    // Only the ids of the messages, in order, optionally only those among `only`.
    std::vector<os::UINT> messages(const std::vector<os::UINT>& only = {}) const;
    // How many times `message` came.
    int count(os::UINT message) const;

private:
    os::HWND handle_ = nullptr;
    std::shared_ptr<std::vector<Received>> received_;
};

// Gets and dispatches every message queued for the calling thread now, as a program's loop does
// between two moves of the manual clock; returns how many it dispatched.
int pumpWaitingMessages();

}  // namespace windowtests
