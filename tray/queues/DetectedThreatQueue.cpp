/*
 * Offers a built detection to the queue, which merges it by node id or refuses it past the limit,
 * and writes a log line naming the node and the path for either of those two outcomes.
 */
#include "queues/DetectedThreat.h"

#include <string>

#include "foundation/TrayLog.h"

namespace tray {

namespace {

// Only the node id decides a merge; secondId and the texts may differ.
bool sameNode(const DetectedThreat& waiting, const DetectedThreat& detected) {
    return waiting.nodeId == detected.nodeId;
}

// The detected file as the agent named it, for a person reading the log.
std::wstring detectedPath(const DetectedThreat& threat) {
    return threat.folder.empty() ? threat.fileName : threat.folder + L'\\' + threat.fileName;
}

}  // namespace

DetectedThreatQueue::Admission DetectedThreatQueue::Offer(std::unique_ptr<DetectedThreat> threat) {
    // Both texts are taken before Admit, which moves or deletes the record on every outcome but
    // Refused; a refused record is deleted when the parameter leaves scope on return.
    const std::wstring node = std::to_wstring(threat->nodeId);
    const std::wstring path = detectedPath(*threat);
    const Admission admission = Admit(threat, sameNode, DETECTIONS_WAITING_AT_MOST);
    if (admission == Admission::Merged)
        writeTrayLog(L"Detection " + node + L" merged into the waiting detection of its node (" + path + L").");
    if (admission == Admission::Refused)
        writeTrayLog(L"Detection " + node + L" not held: " + std::to_wstring(DETECTIONS_WAITING_AT_MOST) +
                     L" detections wait to be shown already; the agent handles it unanswered (" + path + L").");
    return admission;
}

}  // namespace tray
