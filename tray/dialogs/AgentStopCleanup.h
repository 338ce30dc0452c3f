#pragma once
// What the tray forgets once the agent accepted its shutdown, whether the control centre's stop
// button or the icon menu's stop asked for it: the allowed items and the processes (the agent sends
// them again when it runs), and every link between a quarantine item and the dialog that shows it.
// A link is cleared on both sides under the quarantine list's exclusive lock, so a dialog that
// closes later finds no item to touch, and no item keeps pointing at a dialog that is gone.
namespace tray {

class CTrayApp;
class CQuarantineArray;

void forgetAgentListsAfterShutdown(CTrayApp& app);
// The quarantine part alone.
void detachQuarantineDialogs(CQuarantineArray& list);

}  // namespace tray
