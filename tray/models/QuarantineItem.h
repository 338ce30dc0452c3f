#pragma once
// One quarantined item as the agent reports it, and the link to the threat-removed dialog that
// shows it. The link is changed on both sides under the exclusive lock of the list that holds the
// item (and under quarantineDialogLinkLock, below, where it must hold without that lock); an item
// leaving a list unlinks its dialog and asks it, by a posted message, to close.
#include <cstdint>
#include <string>

#include "foundation/DateTime.h"
#include "os/PlainMutex.h"

namespace tray {

// Taken, besides the list's lock, where a list unlinks the dialog of an item it deletes and where a
// dialog unlinks its item as it goes. A dialog may go while another thread holds its item's list
// past the list's time-out; it still unlinks itself under this lock, so a list never calls a dialog
// that has gone, and the item a dialog names is not deleted while the dialog looks at it. Held only
// for those few pointer changes and a posted message.
os::PlainMutex& quarantineDialogLinkLock();

// The side of a dialog that shows one quarantine item.
class QuarantineItemDialog {
public:
    // The item is going: the dialog forgets it. Called under the list's exclusive lock on any
    // thread, so it only clears the dialog's pointer (under quarantineDialogLinkLock where the item
    // is deleted).
    virtual void ForgetItem() = 0;
    // Posts a close request to the dialog's window: safe from any thread, the dialog closes on its
    // own thread.
    virtual void PostCloseRequest() = 0;

protected:
    ~QuarantineItemDialog() = default;
};

struct QuarantineItem {
    // The states of an item.
    static constexpr std::uint32_t LISTED = 1;
    static constexpr std::uint32_t COMMAND_SENT = 2;
    static constexpr std::uint32_t RESTORED = 4;

    explicit QuarantineItem(std::wstring itemId = std::wstring()) : id(std::move(itemId)) {}

    std::wstring id;  // unique across both lists
    DateTime date;    // empty when the agent's text was empty or did not parse
    std::wstring fileName;
    std::wstring path;
    std::wstring user;
    std::wstring threatName;
    std::wstring threatType;
    std::wstring caption;
    std::wstring leadExecutablePath;
    std::wstring leadExecutableName;
    std::wstring removalSummary;
    std::wstring detailsText;  // removal details, after a restoration the restoration details
    std::uint32_t threatNameGiven = 0;
    std::uint32_t status = LISTED;
    std::uint32_t checked = 0;
    std::uint32_t severity = 0;
    QuarantineItemDialog* openDialog = nullptr;  // not owned

    // The lead executable's name when there is one, else the file name.
    std::wstring GetDisplayName() const;
    // The file name alone, or both names in one message when a lead executable led to it.
    std::wstring GetDisplayNameAndPath() const;
};

}  // namespace tray
