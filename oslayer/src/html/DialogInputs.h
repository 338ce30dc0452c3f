#pragma once
// The input the desktop delivers to the process's HTML dialogs, on its way from the desktop's
// reader thread to each dialog's own thread. An input stands for window messages (a click is a
// left button's press and release, a key its WM_KEYDOWN) and then the element's event; they are
// queued in that order, between two messages of the host's own that begin and end the input.
#include <optional>
#include <vector>

#include "os/Windows.h"
#include "protocol/HtmlDialogMessages.h"

namespace os::detail {

// The host's own messages of an HTML dialog window.
constexpr UINT WM_HTMLDIALOG_LOAD = WM_APP + 0x3F01;       // complete the pending page load
constexpr UINT WM_HTMLDIALOG_FLUSH = WM_APP + 0x3F02;      // send the recorded patches
constexpr UINT WM_HTMLDIALOG_INPUT = WM_APP + 0x3F03;      // an input begins: take it, put its values in
constexpr UINT WM_HTMLDIALOG_INPUT_END = WM_APP + 0x3F04;  // its messages are through: fire its event
constexpr UINT WM_HTMLDIALOG_RESEND = WM_APP + 0x3F05;     // send the whole page again, when shown

// The window messages an input stands for, in order.
std::vector<MSG> inputMessages(HWND window, const protocol::DialogInput& input);

// The windows that take input: the HTML dialogs of this process.
void registerHtmlDialogWindow(HWND window);
void unregisterHtmlDialogWindow(HWND window);
// The oldest input queued for `window`.
std::optional<protocol::DialogInput> takeHtmlDialogInput(HWND window);

}  // namespace os::detail
