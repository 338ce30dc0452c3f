#pragma once
// What the tray's lists hold, written to the tray log when the program ends, for the soak test that
// drives a running tray program from outside and has no page to read the lists from. Only a machine
// whose agent Parameters key holds the test setting TrayListDumpAtExit = "1" gets the lines.
#include "models/TrayLists.h"

namespace tray {

// Whether the machine's test setting asks for the dump.
bool listDumpAtExitAsked();

// One tray-log line per item, "List dump: <list> <id>", and one "List dump: <list> count <n>" per
// list: the quarantine and removed items by id, the allowed items by id, the monitored processes by
// process id and image name, the notifications (incoming, kept, pop-ups) by key, the detections
// waiting to be shown by node id.
void writeListDump(TrayLists& lists);

}  // namespace tray
