#pragma once
// The application object as the alerts reach it: the window framework's one application, which in
// the tray program and its tests is the CTrayApp (null anywhere else).
#include "app/TrayApp.h"
#include "os/WinApp.h"

namespace tray {

inline CTrayApp* alertApplication() { return dynamic_cast<CTrayApp*>(os::AfxGetApp()); }

}  // namespace tray
