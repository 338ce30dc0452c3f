#pragma once
// One detection as the tray shows it, built by the dispatcher from the agent's detection message
// and read by the threat-detected and save-your-work dialogs; and the queue that carries detections
// from the reader thread to the hidden frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "queues/LockedPtrQueue.h"

namespace tray {

struct DetectedThreat {
    std::uint64_t nodeId = 0;  // the commands that answer the detection carry it
    std::uint64_t secondId = 0;
    std::wstring fileName;  // lower case
    std::wstring folder;    // lower case
    std::wstring spareText;
    std::wstring characteristicsCode;  // "1" marks a characteristic, counted from the end
    std::wstring characteristicsHtml;
    std::wstring threatName;
    std::wstring threatType;
    std::wstring description;
    std::wstring imageFolder;  // lower case; empty without an image path
    std::wstring imageName;    // lower case
    std::wstring extraText;
    std::uint32_t threatNameKnown = 0;  // 1 when the agent named the threat
    std::uint32_t spareValue = 0;
    std::uint32_t severity = 0;

    // The names the alerts show: the image's name when the detection has one, else the file's; the
    // image's folder likewise; and the file name alone or both names in one message.
    std::wstring GetDisplayName() const;
    std::wstring GetDisplayFolder() const;
    std::wstring GetDisplayNames() const;
};

// The most detections that wait while one is shown. Each asks the person for a decision in its own
// dialog, which takes about half a minute to read and answer: twenty are some ten minutes of
// decisions, about as many as a person works through one after the other. A burst beyond that is
// an outbreak that the agent, which handles every detection nobody answers, is better left to; and
// twenty records keep the tray's memory small however long the burst lasts.
constexpr std::size_t DETECTIONS_WAITING_AT_MOST = 20;

class DetectedThreatQueue : public LockedPtrQueue<DetectedThreat> {
public:
    explicit DetectedThreatQueue(std::uint32_t lockTimeoutMs = vq::LOCK_WAIT_TIMEOUT_MS)
        : LockedPtrQueue(L"DetectedThreatQueue could not take a detection: the queue stayed locked.", lockTimeoutMs) {}

    // Takes a detection (not null) from the reader. The agent names a detection by its node id: one
    // of a node that waits already merges into the waiting one, which shows the newer texts in its
    // turn. A new one waits while fewer than DETECTIONS_WAITING_AT_MOST do; beyond that it is
    // deleted unanswered, as the tray did with every detection it did not show before detections
    // waited, and the agent handles it as one nobody answered. Both write a tray-log line with the
    // node id.
    Admission Offer(std::unique_ptr<DetectedThreat> threat);
};

}  // namespace tray
