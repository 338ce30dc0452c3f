/*
 * Builds the test window. One window class, registered once per process, sends every window's
 * messages to recordingProcedure, which appends each message and its thread id to a vector shared
 * with the owning RecordedWindow. The constructor passes the options and that vector through
 * CreateWindowExW's create parameter. The procedure copies them into GWLP_USERDATA on WM_NCCREATE
 * and frees that copy on WM_NCDESTROY, while the queries read the shared vector.
 */
#include "oslayer/windows/RecordedWindow.h"

#include <algorithm>

#include "os/System.h"

namespace windowtests {

namespace {

const wchar_t* const CLASS_NAME = L"RecordedWindow";

// What the procedure of one window needs: the test's answers, and the record it shares with its
// RecordedWindow, which the test reads after the window is gone too.
struct CreateParams {
    RecordedWindow::Options options;
    std::shared_ptr<std::vector<Received>> received;
};

os::LRESULT recordingProcedure(os::HWND window, os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    if (message == os::WM_NCCREATE) {
        // lpCreateParams points at the constructor's stack object, which lives only during
        // CreateWindowExW, so a heap copy is stored instead.
        auto* params = static_cast<CreateParams*>(reinterpret_cast<os::CREATESTRUCTW*>(lParam)->lpCreateParams);
        // The record outlives the window: the test reads it after the window is gone.
        os::SetWindowLongPtrW(window, os::GWLP_USERDATA,
                              reinterpret_cast<os::LONG_PTR>(new CreateParams(*params)));
    }
    auto* params = reinterpret_cast<CreateParams*>(os::GetWindowLongPtrW(window, os::GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE has stored the user data go unrecorded to
    // DefWindowProcW.
    if (params == nullptr) return os::DefWindowProcW(window, message, wParam, lParam);
    params->received->push_back(Received{message, wParam, lParam, os::GetCurrentThreadId()});
    // The test's answers replace default processing, letting a test choose what creation sees from
    // these two messages.
    if (message == os::WM_NCCREATE) return params->options.answerToNcCreate;
    if (message == os::WM_CREATE) return params->options.answerToCreate;
    if (message == os::WM_NCDESTROY) {
        // Only the per-window copy is freed; the shared vector stays alive through
        // RecordedWindow's own shared_ptr.
        delete params;
        return 0;
    }
    return os::DefWindowProcW(window, message, wParam, lParam);
}

void registerClassOnce() {
    // A function-local static runs the registration exactly once, even with windows created on
    // several threads; the bool only exists to hold that one-time result.
    static const bool registered = [] {
        os::WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &recordingProcedure;
        windowClass.lpszClassName = CLASS_NAME;
        return os::RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

}  // namespace

RecordedWindow::RecordedWindow(const Options& options)
    : received_(std::make_shared<std::vector<Received>>()) {
    registerClassOnce();
    CreateParams params{options, received_};
    // `params` outlives this call's use of it because the procedure copies it during WM_NCCREATE.
    handle_ = os::CreateWindowExW(0, CLASS_NAME, options.title, options.style, os::CW_USEDEFAULT, os::CW_USEDEFAULT,
                                  os::CW_USEDEFAULT, os::CW_USEDEFAULT, options.parent, options.menu, nullptr, &params);
}

RecordedWindow::~RecordedWindow() {
    // The check skips a window that was never created (null handle) and one that a test has
    // already destroyed.
    if (handle_ != nullptr && os::IsWindow(handle_)) os::DestroyWindow(handle_);
}

// Returns a copy, so messages that arrive later do not change a result the test is already
// holding.
std::vector<Received> RecordedWindow::received() const { return *received_; }

std::vector<os::UINT> RecordedWindow::messages(const std::vector<os::UINT>& only) const {
    std::vector<os::UINT> ids;
    for (const Received& r : *received_)
        if (only.empty() || std::find(only.begin(), only.end(), r.message) != only.end()) ids.push_back(r.message);
    return ids;
}

int RecordedWindow::count(os::UINT message) const {
    return static_cast<int>(std::count_if(received_->begin(), received_->end(),
                                          [message](const Received& r) { return r.message == message; }));
}

int pumpWaitingMessages() {
    int dispatched = 0;
    os::MSG message{};
    // The loop runs until the queue is empty, so messages posted during a dispatch are drained and
    // counted in the same call.
    while (os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE)) {
        os::DispatchMessageW(&message);
        ++dispatched;
    }
    return dispatched;
}

}  // namespace windowtests
