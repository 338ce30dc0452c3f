// The list and update families of the agent's messages: they fill the control centre's lists,
// tick the saved selection again when a list is complete, queue changed items, and hand the update
// dialogs' work to the hidden frame with its data.
#include <memory>
#include <new>
#include <stdexcept>

#include "reader/AgentDispatcher.h"
#include "frame/FrameMessages.h"
#include "foundation/TextShapes.h"
#include "reader/ThreatTexts.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

// Each of these numbers goes to writeTrayLog as its second argument, beside the matching message
// below, one number for each log site.
constexpr std::uint32_t PROCESS_ITEM_MEMORY_LINE = 1020;
constexpr std::uint32_t UNKNOWN_PROCESS_STATUS_LINE = 1066;
constexpr std::uint32_t DUPLICATE_TRUSTEE_LINE = 698;
constexpr std::uint32_t EMPTY_TRUSTEE_LINE = 704;
constexpr std::uint32_t UNKNOWN_TRUSTEE_STATUS_LINE = 765;
constexpr std::uint32_t NOT_REMOVED_COMPLETELY_LINE = 793;
constexpr std::uint32_t ALREADY_REMOVED_LINE = 879;
constexpr std::uint32_t QUARANTINE_ITEM_MEMORY_LINE = 886;
constexpr std::uint32_t RESTORED_ITEM_MISSING_LINE = 956;
constexpr std::uint32_t DETAILS_ITEM_MISSING_LINE = 977;
constexpr std::uint32_t UNKNOWN_RID_STATUS_LINE = 993;
constexpr std::uint32_t UNKNOWN_UPDATE_STATUS_LINE = 1209;

constexpr std::uint32_t MSG_UPDATE_SERVER_UNREACHABLE = 0x70008;  // insert: the product's title
constexpr std::uint32_t MSG_UPDATE_FAILED = 0x70009;              // insert: the product's title
// The agent's error code for an update server it could not reach.
constexpr std::uint64_t UPDATE_SERVER_UNREACHABLE = 1201;

// Casts the family's message to the record its status implies. A mismatch throws std::bad_cast,
// which no handler here catches, so the exception leaves the handler.
template <class Message, class Family>
const Message& member(Family& message) {
    return dynamic_cast<const Message&>(message);
}

// Takes the text by value and lower-cases that copy, so the message's own text keeps its case.
std::wstring lowered(std::wstring text) {
    makeLower(text);
    return text;
}

// The agent's date text; an empty or unreadable one leaves the date empty.
void setDate(DateTime& date, const std::wstring& text) {
    // A std::logic_error from the parse clears the date instead of leaving part of a value; any
    // other exception passes on to the caller.
    try {
        date.fromIsoString(text);
    } catch (const std::logic_error&) {
        date.clear();
    }
}

// A quarantined item's fields from the list-item and removed messages, which share their layout.
template <class Message>
void fillQuarantineItem(QuarantineItem& item, const Message& message, os::HMODULE sharedResources) {
    // An empty date text skips setDate altogether, so the item keeps the date it was constructed
    // with rather than a cleared one.
    if (!message.date.empty()) setDate(item.date, message.date);
    item.path = message.text3;
    item.user = message.text4;
    item.threatName = message.text5;
    item.threatType = message.text6;
    item.caption = message.text7;
    item.leadExecutablePath = message.text8;
    item.detailsText = message.removalDetails;
    item.severity = message.number1;
    item.leadExecutableName = getFileNamePart(item.leadExecutablePath);
    item.fileName = getFileNamePart(item.path);
    // threatNameGiven is 1 when the agent named the threat and 0 when the name below comes from
    // MSG_UNKNOWN_THREAT.
    item.threatNameGiven = 1;
    if (item.threatName.empty()) {
        item.threatName = loadMessageText(MSG_UNKNOWN_THREAT);
        item.threatNameGiven = 0;
    }
    if (item.threatType.empty()) item.threatType = loadMessageText(MSG_UNKNOWN_THREAT_TYPE);
    // Comes after the name and type fallbacks, so the fields are already filled when the caption
    // is built; a null resource module gives the description an empty insert.
    if (item.caption.empty()) item.caption = defaultThreatDescription(item.GetDisplayName(), sharedResources);
}

}  // namespace

// Every status goes through noteStatus first, known or not, so the bookkeeping an unknown status
// logs already includes this message.
bool AgentDispatcher::handleProcessListMessage(vq::PIDChangedMsgStruct& message) {
    noteStatus(message.status);
    CProcessArray& list = app_.lists.processList;
    switch (message.status) {
        case vq::PIDStatus::ListItemAdded: {
            const auto& added = member<vq::PIDListItemAddedMsgStruct>(message);
            // A nothrow new turns an allocation failure into a logged false instead of a
            // std::bad_alloc.
            std::unique_ptr<ProcessItem> item(new (std::nothrow) ProcessItem);
            if (!item) {
                writeTrayLog(L"Memory error processing PID list item added message ", PROCESS_ITEM_MEMORY_LINE);
                return false;
            }
            item->processId = added.processId;
            item->processTime = added.nodeId;
            // Name and path are stored lower-cased. The alternate name is cut from the alternate
            // path before that path is lowered and is then lowered as well; when the alternate
            // path is empty, both are left as they are.
            item->name = lowered(added.text1);
            item->path = lowered(added.text2);
            item->characteristicsBits = added.text3;
            item->allowed = added.flag1 != 0;
            item->flagged = added.flag2 != 0;
            item->alternatePath = added.text4;
            item->alternateName = getFileNamePart(item->alternatePath);
            if (!item->alternatePath.empty()) {
                makeLower(item->alternatePath);
                makeLower(item->alternateName);
            }
            item->companyName = added.text5;
            item->stoppable = added.flag3 != 0;
            item->isProtected = added.flag4 != 0;
            // Ownership of the item passes to the list.
            list.Add(std::move(item));
            return true;
        }
        case vq::PIDStatus::EndOfList:
            // If the exclusive hold cannot be had, restoring the selection and ending the list are
            // both skipped, but the refresh is still posted.
            if (ExclusiveHold hold(list.lock()); hold) {
                app_.RestoreProcessSelection();
                list.EndOfList(nullptr);
            }
            post(WM_REFRESH_PAGE, PAGE_PROCESSES);
            return true;
        default:
            // Unlike the other families, an unknown process status is logged and still answered
            // true.
            writeTrayLog(unknownStatusText(L"Received unknown process status. "), UNKNOWN_PROCESS_STATUS_LINE);
            return true;
    }
}

bool AgentDispatcher::handleTrusteeListMessage(vq::TrusteeChangedMsgStruct& message) {
    noteStatus(message.status);
    CTrusteesArray& list = app_.lists.allowedList;
    switch (message.status) {
        case vq::TrusteeStatus::ListItemAdded: {
            const auto& added = member<vq::TrusteeListItemAddedMsgStruct>(message);
            // The duplicate check runs before the empty-id check, so an empty id that is already
            // listed is logged as a duplicate.
            if (list.FindById(added.trusteeId) != nullptr) {
                writeTrayLog(L"Discarding a trustee with a duplicate id ", DUPLICATE_TRUSTEE_LINE);
                return true;
            }
            if (added.trusteeId.empty()) {
                writeTrayLog(L"Discarding a trustee with an empty id ", EMPTY_TRUSTEE_LINE);
                return true;
            }
            std::unique_ptr<TrusteeItem> item(new (std::nothrow) TrusteeItem);
            // An allocation failure drops the trustee without a log entry and still answers true.
            if (!item) return true;
            item->id = added.trusteeId;
            setDate(item->date, added.date);
            // receivedPath keeps the agent's casing and path is the lowered copy. The name is cut
            // from the lowered path, so it is lower-case too.
            item->receivedPath = added.path;
            item->path = lowered(added.path);
            item->name = getFileNamePart(item->path);
            item->user = added.text4;
            item->keyText = added.text5;
            item->flag1 = added.flag1 != 0;
            item->flag2 = added.flag2 != 0;
            item->flag3 = added.flag3 != 0;
            item->idCopy = added.trusteeId;
            list.Add(std::move(item));
            return true;
        }
        case vq::TrusteeStatus::EndOfList:
            if (ExclusiveHold hold(list.lock()); hold) {
                app_.RestoreTrusteeSelection();
                list.EndOfList(nullptr);
            }
            post(WM_REFRESH_PAGE, PAGE_ALLOWED_ITEMS);
            return true;
        case vq::TrusteeStatus::Added:
            // An Added status inserts nothing from this message; instead the list asks the agent
            // for its contents again.
            list.RequestFromAgent();
            return true;
        default:
            writeTrayLog(unknownStatusText(L"Received unknown trustee status. "), UNKNOWN_TRUSTEE_STATUS_LINE);
            return false;
    }
}

bool AgentDispatcher::handleQuarantineListMessage(vq::RIDChangedMsgStruct& message) {
    noteStatus(message.status);
    CQuarantineArray& page = app_.lists.quarantineList;
    CQuarantineArray& removed = app_.lists.removedList;
    switch (message.status) {
        case vq::RIDStatus::ListItemAdded: {
            const auto& added = member<vq::RIDListItemAddedMsgStruct>(message);
            // A rid still in the removed list is one whose removal has not finished, so it is kept
            // off the quarantine page.
            if (removed.FindById(added.rid) != nullptr) {
                writeTrayLog(L"Discarding a quarantine list item added which hasn't been removed completely.",
                             NOT_REMOVED_COMPLETELY_LINE);
                return true;
            }
            // An item already on the page is skipped without a log entry, so a repeated list item
            // never appears twice.
            if (page.FindById(added.rid) != nullptr) return true;
            std::unique_ptr<QuarantineItem> item(new (std::nothrow) QuarantineItem(added.rid));
            if (!item) return true;
            fillQuarantineItem(*item, added, app_.sharedResources.get());
            page.Add(std::move(item));
            return true;
        }
        case vq::RIDStatus::EndOfList:
            // Under the list's exclusive lock, as the other lists' ends: the page reads and sorts
            // the same list on the user-interface thread.
            if (ExclusiveHold hold(page.lock()); hold) {
                app_.RestoreQuarantineSelection();
                // This list is sorted at its end, where the process and trustee lists call
                // EndOfList.
                page.Sort();
            }
            post(WM_REFRESH_PAGE, PAGE_QUARANTINE);
            return true;
        case vq::RIDStatus::RemoveStarted:
            // Only the frame is told here. The item stays on the page until the Removed status
            // moves it.
            post(WM_REMOVAL_STARTED);
            return true;
        case vq::RIDStatus::Removed:
            return onRemoved(member<vq::RIDRemovedMsgStruct>(message));
        case vq::RIDStatus::Restored: {
            const auto& restored = member<vq::RIDRestoredMsgStruct>(message);
            if (ExclusiveHold hold(page.lock()); hold) {
                // A missing item is only logged; WM_ITEM_RESTORED is posted either way.
                if (QuarantineItem* item = page.FindById(restored.rid)) {
                    item->detailsText = restored.restorationDetails;
                    item->status = QuarantineItem::RESTORED;
                } else {
                    writeTrayLog(L"Restoration finished: quarantine item (" + restored.rid + L") not found.",
                                 RESTORED_ITEM_MISSING_LINE);
                }
            }
            post(WM_ITEM_RESTORED);
            return true;
        }
        case vq::RIDStatus::Details: {
            const auto& details = member<vq::RIDDetailsMsgStruct>(message);
            if (ExclusiveHold hold(page.lock()); hold) {
                QuarantineItem* item = page.FindById(details.rid);
                if (item == nullptr) {
                    writeTrayLog(L"Error processing rid details message ", DETAILS_ITEM_MISSING_LINE);
                    // Returning inside the if releases the hold and skips the page refresh.
                    return false;
                }
                item->detailsText = details.removalDetails;
            }
            post(WM_REFRESH_PAGE, PAGE_QUARANTINE);
            return true;
        }
        default:
            writeTrayLog(unknownStatusText(L"Received unknown rid status. "), UNKNOWN_RID_STATUS_LINE);
            return false;
    }
}

bool AgentDispatcher::onRemoved(const vq::RIDRemovedMsgStruct& message) {
    // The flag is cleared first, so it drops even when the allocation below fails.
    app_.removalInProgress = 0;
    CQuarantineArray& page = app_.lists.quarantineList;
    CQuarantineArray& removed = app_.lists.removedList;
    // The item leaves the quarantine page. A record already in the removed list under the same rid
    // is logged and replaced by the new one built below.
    if (page.FindById(message.rid) != nullptr) page.RemoveById(message.rid);
    if (removed.FindById(message.rid) != nullptr) {
        writeTrayLog(L"This rid was already removed!", ALREADY_REMOVED_LINE);
        removed.RemoveById(message.rid);
    }
    std::unique_ptr<QuarantineItem> item(new (std::nothrow) QuarantineItem(message.rid));
    if (!item) {
        writeTrayLog(L"Failed to allocate a quarantine item.", QUARANTINE_ITEM_MEMORY_LINE);
        return false;
    }
    fillQuarantineItem(*item, message, app_.sharedResources.get());
    // The removed-list record is built from the removed message, not from the page's item, which
    // is already gone.
    item->status = QuarantineItem::LISTED;
    removed.Add(std::move(item));
    post(WM_ITEM_REMOVED);
    // The monitored processes change with a removal; the frame asks for them when they are shown.
    post(WM_REQUEST_SHOWN_LIST, pageBit(PAGE_PROCESSES));
    return true;
}

bool AgentDispatcher::handleSoftwareUpdateMessage(vq::SoftwareUpdateCommandStruct& message) {
    // Update statuses share the same status bookkeeping as the list families.
    noteStatus(message.status);
    const os::HWND frame = app_.frameWindow;
    switch (message.status) {
        case vq::SoftwareUpdateStatus::Available: {
            const auto& offer = member<vq::SoftwareUpdateAvailableStruct>(message);
            // The UpdateOffer is built from text1, text2, text4 and text3, in that order, and
            // handed to the frame with the message.
            postOwnedToFrame(frame, WM_UPDATE_AVAILABLE,
                             std::make_unique<UpdateOffer>(UpdateOffer{offer.text1, offer.text2, offer.text4, offer.text3}));
            return true;
        }
        case vq::SoftwareUpdateStatus::Unavailable:
            // The update is cancelled before the frame is told, and the settings page is refreshed
            // afterwards.
            app_.CancelUpdate(false);
            postOwnedToFrame(frame, WM_UPDATE_UNAVAILABLE,
                             std::make_unique<std::wstring>(member<vq::SoftwareUpdateUnavailableStruct>(message).text1));
            post(WM_REFRESH_PAGE, PAGE_SETTINGS);
            return true;
        case vq::SoftwareUpdateStatus::Error: {
            // A failure record is always posted, and its text stays empty unless an update was in
            // progress. Example: error code 1201 picks MSG_UPDATE_SERVER_UNREACHABLE and any other
            // code picks MSG_UPDATE_FAILED; either message gets the product's title inserted.
            auto failure = std::make_unique<UpdateFailure>();
            // Only an update the user asked for reports its failure.
            if (app_.updateInProgress != 0) {
                const std::uint64_t code = member<vq::SoftwareUpdateErrorStruct>(message).errorCode;
                failure->text = formatMessageText(
                    code == UPDATE_SERVER_UNREACHABLE ? MSG_UPDATE_SERVER_UNREACHABLE : MSG_UPDATE_FAILED, {app_.GetAppTitle()});
            }
            postOwnedToFrame(frame, WM_UPDATE_ERROR, std::move(failure));
            app_.CancelUpdate(false);
            return true;
        }
        case vq::SoftwareUpdateStatus::Downloaded:
            postOwnedToFrame(frame, WM_UPDATE_DOWNLOADED,
                             std::make_unique<std::wstring>(member<vq::SoftwareUpdateDownloadedStruct>(message).installerPath));
            return true;
        // Both statuses are accepted and trigger no action.
        case vq::SoftwareUpdateStatus::Block:
        case vq::SoftwareUpdateStatus::Event:
            return true;
        default:
            writeTrayLog(unknownStatusText(L"Received unknown software update status. "), UNKNOWN_UPDATE_STATUS_LINE);
            return false;
    }
}

bool AgentDispatcher::handleImageChangedMessage(vq::ImageChangedMsgStruct& message) {
    // Image changes skip noteStatus and always answer true; an allocation failure drops the change
    // without a log entry.
    std::unique_ptr<TrustedChangedInfo> change(new (std::nothrow) TrustedChangedInfo);
    if (!change) return true;
    change->fileName = getFileNamePart(message.path);
    change->path = message.path;
    change->id = message.text1;
    change->keyText = message.text5;
    change->flag1 = message.flag1 != 0;
    change->flag2 = message.flag2 != 0;
    change->flag3 = message.flag3 != 0;
    // The frame is told only when the queue accepts the record.
    if (app_.lists.trustedChanges.Push(std::move(change))) post(WM_TRUSTED_IMAGE_CHANGED);
    return true;
}

}  // namespace tray
