#pragma once
// The application object as the alerts reach it: the window framework's one application, which in
// the tray program and its tests is the CTrayApp (null anywhere else).
#include <stdexcept>

#include "app/TrayApp.h"
#include "os/WinApp.h"

namespace tray {

inline CTrayApp* alertApplication() { return dynamic_cast<CTrayApp*>(os::AfxGetApp()); }

// The application object of a dialog made through its run-time class, which hands it none. Without
// one the dialog cannot be made: std::logic_error, which the run-time class answers with no object.
inline CTrayApp& requireAlertApplication() {
    CTrayApp* app = alertApplication();
    if (app == nullptr)
        throw std::logic_error("The dialog works with the tray's application object, and there is none");
    return *app;
}

}  // namespace tray
