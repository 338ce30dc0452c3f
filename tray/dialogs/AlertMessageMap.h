#pragma once
// The message map the simple alerts share: WM_CLOSE closes the window and deletes the object
// (CHarbinalDlg::OnClose), WM_ACTIVATE goes to the base's activation handling. Its base is the HTML
// dialog's map, which only the alerts themselves can reach and hand over.
#include "os/MessageMap.h"

namespace tray {

const os::MessageMap* simpleAlertMessageMap(const os::MessageMap* htmlDialogMap);

}  // namespace tray
