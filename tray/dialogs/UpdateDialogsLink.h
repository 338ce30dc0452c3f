#pragma once
// How the control centre and the icon menu's stop reach the update dialogs (the check for updates
// and the download's progress), kept in one place so those dialogs join here alone.
namespace tray {

class CTrayApp;
class CControlCenterDlg;

// Opens the update-check dialog over the control centre and keeps it in its slot; false when no
// dialog was opened.
bool openUpdateCheckDialog(CTrayApp& app, CControlCenterDlg& owner);
// Gives the open update-check dialog the keyboard focus.
void focusUpdateCheckDialog(CTrayApp& app);
// Asks the update-check and update-progress dialogs, when open, to close.
void closeUpdateDialogs(CTrayApp& app);

}  // namespace tray
