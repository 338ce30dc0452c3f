#pragma once
// The agent's stop, whether the control centre's stop button or the icon menu's stop asks for it,
// and what the tray forgets once the agent accepted the shutdown: the process count, the allowed
// items and the processes (the agent sends them again when it runs), and every link between a
// quarantine item and the dialog that shows it. A link is cleared on both sides under the
// quarantine list's exclusive lock, so a dialog that closes later finds no item to touch, and no
// item keeps pointing at a dialog that is gone.
namespace tray {

class CTrayApp;
class CQuarantineArray;

// Cancels an update under way, closing its dialogs, and sends the agent the shutdown; false when
// the shutdown could not be sent. Once it is sent, the tray forgets what the agent told it.
bool requestAgentStop(CTrayApp& app);
void forgetAgentListsAfterShutdown(CTrayApp& app);
// The quarantine part alone.
void detachQuarantineDialogs(CQuarantineArray& list);

}  // namespace tray
