#pragma once
// Every list and queue of the tray program, built before its windows and kept until it ends. The
// application object holds one and lends it its command senders; the dispatcher fills the lists on
// the reader thread, the hidden frame and the dialogs read and drain them on the user-interface
// thread.
#include <cstdint>

#include "models/AgentRequests.h"
#include "models/CActivityArray.h"
#include "models/CCharacteristics.h"
#include "models/CProcessArray.h"
#include "models/CQuarantineArray.h"
#include "models/CTrusteesArray.h"
#include "queues/DetectedThreat.h"
#include "queues/NotificationQueue.h"
#include "queues/TrustedChangedInfo.h"

namespace tray {

struct TrayLists {
    explicit TrayLists(AgentRequests& agent, MonotonicClock clock = steadyClock(),
                       std::uint32_t lockTimeoutMs = vq::LOCK_WAIT_TIMEOUT_MS)
        : characteristics(agent, lockTimeoutMs),
          processList(agent, characteristics, clock, lockTimeoutMs),
          allowedList(agent, clock, lockTimeoutMs),
          quarantineList(agent, lockTimeoutMs),
          removedList(agent, lockTimeoutMs),
          activityHandOver(lockTimeoutMs),
          activityPage(lockTimeoutMs),
          trustedChanges(lockTimeoutMs),
          detectedThreats(lockTimeoutMs),
          incomingNotifications(agent, lockTimeoutMs),
          keptNotifications(agent, lockTimeoutMs),
          toastQueue(agent, lockTimeoutMs) {}
    // No toast shows any more when the lists go: the toast list's records, which its count of shown
    // toasts kept from being deleted, are deleted unless another list still holds them.
    ~TrayLists() {
        for (NotificationQueue::Record* record : toastQueue.DetachAll()) {
            record->displayCount = 0;
            if (!keptNotifications.Find(record) && !incomingNotifications.Find(record)) delete record;
        }
    }
    TrayLists(const TrayLists&) = delete;
    TrayLists& operator=(const TrayLists&) = delete;

    // The process list's details read the catalogue, so it is built first and goes last.
    CCharacteristics characteristics;
    CProcessArray processList;
    CTrusteesArray allowedList;
    // The control centre's quarantine page, and the items just removed, waiting for their dialog.
    CQuarantineArray quarantineList;
    CQuarantineArray removedList;
    // Rows from the dispatcher on their way to the page, and the control centre's activity page.
    CActivityArray activityHandOver;
    CActivityArray activityPage;
    TrustedChangedQueue trustedChanges;
    DetectedThreatQueue detectedThreats;
    // The agent's notifications on their way to the frame, those kept for the message centre, and
    // the pop-ups due.
    NotificationQueue incomingNotifications;
    NotificationQueue keptNotifications;
    NotificationQueue toastQueue;
};

}  // namespace tray
