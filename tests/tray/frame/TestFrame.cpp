/*
 * Creates a 10×10 overlapped window on the test's thread, using the default window procedure, so
 * tests have a real handle to post to. takeWaiting removes this window's WM_USER-range messages
 * from the thread's queue as Posted records, and take polls it until enough have arrived.
 */
#include "tray/frame/TestFrame.h"

#include "support/WaitUntil.h"

namespace traytest {

namespace {

const wchar_t* const CLASS_NAME = L"TrayTestFrame";

void registerClassOnce() {
    // The class is registered once per process through a static initializer, and the
    // registration's result is deliberately ignored.
    static const bool registered = [] {
        os::WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = os::DefWindowProcW;
        windowClass.lpszClassName = CLASS_NAME;
        return os::RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

}  // namespace

TestFrame::TestFrame() {
    registerClassOnce();
    handle_ = os::CreateWindowExW(0, CLASS_NAME, L"frame", os::WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
}

TestFrame::~TestFrame() {
    if (handle_ != nullptr) os::DestroyWindow(handle_);
}

std::vector<Posted> TestFrame::takeWaiting() {
    std::vector<Posted> posted;
    os::MSG message{};
    // Only messages for this window in WM_USER..WM_USER+0xFF are removed; every other message
    // stays queued.
    while (os::PeekMessageW(&message, handle_, os::WM_USER, os::WM_USER + 0xFF, os::PM_REMOVE))
        posted.push_back(Posted{message.message, message.lParam});
    return posted;
}

std::vector<Posted> TestFrame::take(std::size_t count) {
    std::vector<Posted> posted;
    // Messages from every poll are kept, so the result can hold more than count when several
    // arrive in one poll.
    testsupport::waitUntil([&] {
        for (const Posted& p : takeWaiting()) posted.push_back(p);
        return posted.size() >= count;
    });
    return posted;
}

}  // namespace traytest
