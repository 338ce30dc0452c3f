#pragma once
// The process's HTML dialogs shown on its session's desktop: their pages and patches go out on the
// desktop link as notices, and the person's input the desktop sends back reaches the dialog.
#include "base/HtmlDialogEntry.h"
#include "protocol/DesktopRequests.h"

namespace os::detail {

class HtmlDialogLink : public HtmlDialogDesktop {
public:
    // The desktop's address for a page's resources, the browser view's prefix for dialog frames
    // (the view puts each page's capability in the "-").
    static constexpr const char* RESOURCE_PREFIX = "/frame/-/";

    void send(HWND window, const nlohmann::json& message) override;
    std::string resourcePrefix(HWND window) override;
};

// Hands the input the desktop sent for one of the process's HTML dialogs to that dialog; input that
// is malformed, or names another window than the frame's, is passed over.
void dispatchDialogInput(const protocol::DialogInputFrame& frame);

}  // namespace os::detail
