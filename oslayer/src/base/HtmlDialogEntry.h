#pragma once
// Where the session's desktop client meets the process's HTML dialogs (os/HtmlDialog.h). The
// dialogs' room (oslayer/src/html) serves these; they sit in the shared base so that the desktop's
// client, a room of its own, can reach them.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "os/Windows.h"
#include "protocol/HtmlDialogMessages.h"

namespace os::detail {

// What a dialog needs of the desktop; the desktop's client implements it. Called on the dialog's
// thread.
class HtmlDialogDesktop {
public:
    virtual ~HtmlDialogDesktop() = default;
    // A "dialog.document" or "dialog.patch" message (protocol/HtmlDialogMessages.h) for `window`.
    virtual void send(HWND window, const nlohmann::json& message) = 0;
    // Where the desktop serves the resources of `window`'s page; the page's res:// URLs become
    // <prefix>res/<n>/<name>.
    virtual std::string resourcePrefix(HWND window) = 0;
};

// The desktop the process's dialogs show on; null (the default) while there is none. The object
// stays in use until it is replaced.
void setHtmlDialogDesktop(HtmlDialogDesktop* desktop);
// Sets `desktop` only when none is set: the desktop's client offers itself when the process first
// reaches for its desktop, and leaves one a test put in its place alone.
void offerHtmlDialogDesktop(HtmlDialogDesktop* desktop);

// Every shown HTML dialog of the process sends its whole page again (the desktop's client calls it
// after it connected anew); from any thread.
void resendHtmlDialogPages();

// Input from the desktop for one of this process's HTML dialogs, from any thread: the window
// messages it stands for and then the element's event are queued for the dialog's thread. False
// when the window is no HTML dialog of this process.
bool deliverHtmlDialogInput(const protocol::DialogInput& input);

}  // namespace os::detail
