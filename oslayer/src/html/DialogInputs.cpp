/*
 * Keeps one queue of DialogInput per registered HTML dialog window and turns each input into the
 * window messages it stands for. deliverHtmlDialogInput holds the one lock while it queues the
 * input and posts the begin message, those window messages and the end message. The window's
 * thread later pops the input with takeHtmlDialogInput. Only registered windows accept input, and
 * resendHtmlDialogPages asks each of them to send its page again.
 */
#include "html/DialogInputs.h"

#include <cstdint>
#include <deque>
#include <map>

#include "base/DesktopEntry.h"
#include "base/HtmlDialogEntry.h"
#include "os/PlainMutex.h"

namespace os::detail {

namespace {

struct InputQueues {
    PlainMutex lock;
    std::map<HWND, std::deque<protocol::DialogInput>> byWindow GUARDED_BY(lock);
};

InputQueues& queues() {
    // Allocated once and never freed, so calls made while the process shuts down still find the
    // queues.
    static InputQueues* const instance = new InputQueues;  // lives as long as the process's windows
    return *instance;
}

LPARAM position(const protocol::DialogInput& input) {
    // x goes in the low word and y in the high word, each cut to 16 bits: x 10 and y 20 give
    // 0x0014000A, and x -1 gives 0xFFFF in the low word.
    return static_cast<LPARAM>((static_cast<std::uint32_t>(input.y & 0xFFFF) << 16) | static_cast<std::uint32_t>(input.x & 0xFFFF));
}

}  // namespace

std::vector<MSG> inputMessages(HWND window, const protocol::DialogInput& input) {
    const std::string& event = input.event;
    const LPARAM at = position(input);
    auto message = [&](UINT number, WPARAM wParam, LPARAM lParam) {
        MSG msg{};
        msg.hwnd = window;
        msg.message = number;
        msg.wParam = wParam;
        msg.lParam = lParam;
        return msg;
    };
    if (event == "click") return {message(WM_LBUTTONDOWN, 0, at), message(WM_LBUTTONUP, 0, at)};
    if (event == "dblclick") return {message(WM_LBUTTONDBLCLK, 0, at)};
    if (event == "mousedown") return {message(WM_LBUTTONDOWN, 0, at)};
    if (event == "mouseup") return {message(WM_LBUTTONUP, 0, at)};
    if (event == "contextmenu") return {message(WM_RBUTTONDOWN, 0, at), message(WM_CONTEXTMENU, 0, at)};
    if (event == "keydown") return {message(input.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, input.key, 0)};
    if (event == "keyup") return {message(input.alt ? WM_SYSKEYUP : WM_KEYUP, input.key, 0)};
    return {};  // focus changes are no window messages
}

void registerHtmlDialogWindow(HWND window) {
    InputQueues& all = queues();
    PlainLock guard(all.lock);
    // operator[] makes an empty queue, and registering a window twice keeps the queue it already
    // has.
    all.byWindow[window];
}

void unregisterHtmlDialogWindow(HWND window) {
    InputQueues& all = queues();
    PlainLock guard(all.lock);
    all.byWindow.erase(window);
}

std::optional<protocol::DialogInput> takeHtmlDialogInput(HWND window) {
    InputQueues& all = queues();
    PlainLock guard(all.lock);
    const auto found = all.byWindow.find(window);
    // An unregistered window and an empty queue both give nullopt.
    if (found == all.byWindow.end() || found->second.empty()) return std::nullopt;
    protocol::DialogInput input = std::move(found->second.front());
    found->second.pop_front();
    return input;
}

void resendHtmlDialogPages() {
    InputQueues& all = queues();
    PlainLock guard(all.lock);
    for (const auto& entry : all.byWindow) postToWindow(entry.first, WM_HTMLDIALOG_RESEND, 0, 0);
}

bool deliverHtmlDialogInput(const protocol::DialogInput& input) {
    // input.window holds the handle's bits as an integer, the same conversion windowNumber makes
    // when the dialog sends its pages.
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(input.window));
    InputQueues& all = queues();
    // Queued and posted under the lock, so that two deliveries keep their messages apart.
    PlainLock guard(all.lock);
    const auto found = all.byWindow.find(window);
    // Input for a window that is not registered, or no longer is, is refused and nothing is
    // posted.
    if (found == all.byWindow.end()) return false;
    found->second.push_back(input);
    bool posted = postToWindow(window, WM_HTMLDIALOG_INPUT, 0, 0);
    for (const MSG& message : inputMessages(window, input)) {
        // Posting stops at the first failed post, and the result is then false.
        posted = posted && postToWindow(window, message.message, message.wParam, message.lParam);
    }
    return posted && postToWindow(window, WM_HTMLDIALOG_INPUT_END, 0, 0);
}

}  // namespace os::detail
