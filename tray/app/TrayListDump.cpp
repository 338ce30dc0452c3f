/*
 * Writes the tray lists to the tray log at exit, one line per item and a count line per list.
 * Arrays are walked by index, notification queues by their own first and next cursor, and
 * detections oldest first.
 */
#include "app/TrayListDump.h"

#include <string>

#include "foundation/TrayLog.h"
#include "platform/AgentParameters.h"

namespace tray {

namespace {

constexpr const wchar_t* DUMP_SETTING = L"TrayListDumpAtExit";
constexpr const wchar_t* DUMP_PREFIX = L"List dump: ";

void writeItem(const wchar_t* list, const std::wstring& text) {
    writeTrayLog(DUMP_PREFIX + std::wstring(list) + L' ' + text);
}

void writeCount(const wchar_t* list, int count) { writeItem(list, L"count " + std::to_wstring(count)); }

// Called once the reader and the frame have ended, so nothing changes the lists while they are read.
template <class List, class Describe>
void dumpArray(const wchar_t* name, List& list, Describe describe) {
    // The count is the list's size including null entries, which write no line. So the count line
    // can be larger than the number of item lines.
    const int count = list.GetCount();
    for (int index = 0; index < count; ++index)
        if (const auto* item = list.GetAt(index)) writeItem(name, describe(*item));
    writeCount(name, count);
}

void dumpNotifications(const wchar_t* name, NotificationQueue& queue) {
    int count = 0;
    // GetNext takes no argument, so the cursor lives in the queue itself. No other walk of the
    // same queue may run between these calls.
    for (const vq::NotificationMsgStruct* record = queue.GetFirst(); record != nullptr; record = queue.GetNext()) {
        writeItem(name, record->key);
        ++count;
    }
    writeCount(name, count);
}

}  // namespace

bool listDumpAtExitAsked() {
    const std::optional<std::wstring> text = vq::readAgentParameterText(DUMP_SETTING);
    // Only the exact text "1" asks for the dump. A missing setting, "true" or " 1" all give false.
    return text && *text == L"1";
}

void writeListDump(TrayLists& lists) {
    // The generic lambda fits any item type with an id member, so three lists share it.
    const auto byId = [](const auto& item) { return item.id; };
    dumpArray(L"quarantine", lists.quarantineList, byId);
    dumpArray(L"removed", lists.removedList, byId);
    dumpArray(L"allowed", lists.allowedList, byId);
    dumpArray(L"processes", lists.processList,
              [](const ProcessItem& item) { return std::to_wstring(item.processId) + L' ' + item.name; });
    dumpNotifications(L"incoming", lists.incomingNotifications);
    dumpNotifications(L"kept", lists.keptNotifications);
    dumpNotifications(L"pop-ups", lists.toastQueue);
    int waiting = 0;
    lists.detectedThreats.ForEachOldestFirst([&](const DetectedThreat& threat) {
        writeItem(L"detections", std::to_wstring(threat.nodeId));
        ++waiting;
    });
    writeCount(L"detections", waiting);
}

}  // namespace tray
