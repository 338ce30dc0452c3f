// The commands on the ticked rows of the control centre's lists: each asks the agent to act on
// every ticked item, changes the list at once so the table shows the request, and rebuilds it.
//
// A command holds its list's exclusive lock only while it reads and changes the items and sends;
// what it has to say (refusals, failed sends, questions about single items) waits until the lock
// is released, so the reader's updates of the list never wait on a message box.
#include <algorithm>
#include <string>
#include <vector>

#include "control-center/CControlCenterDlg.h"
#include "os/CommonDialogs.h"
#include "utility/FileSystem.h"
#include "frame/FrameMessages.h"
#include "foundation/ExistingFile.h"
#include "foundation/TextShapes.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

// Message ids passed to loadMessageText, or to formatMessageText when the text takes a value: the
// application's title, the research centre's name, a path, one process name or a comma-separated
// list of names.
constexpr std::uint32_t MSG_SEND_FAILED = 0x7000E;
constexpr std::uint32_t MSG_NOTHING_TICKED = 0x70054;
constexpr std::uint32_t MSG_CONFIRM_DESTROY = 0x70055;
constexpr std::uint32_t MSG_DESTROY_OTHERS_ITEMS = 0x70056;
constexpr std::uint32_t MSG_SUBMITTED = 0x70057;
constexpr std::uint32_t MSG_CONFIRM_RESTORE = 0x70058;
constexpr std::uint32_t MSG_RESTORE_OTHERS_ITEMS = 0x70059;
constexpr std::uint32_t MSG_CONFIRM_DELETE_ALLOWED = 0x7005A;
constexpr std::uint32_t MSG_DELETE_OTHERS_ALLOWED = 0x7005B;
constexpr std::uint32_t MSG_NO_ALLOWED_ITEMS = 0x7005C;
constexpr std::uint32_t MSG_CONFIRM_DELETE_ALL_ALLOWED = 0x7005D;
constexpr std::uint32_t MSG_SUBMIT_ALLOWED_FAILED = 0x7005E;
constexpr std::uint32_t MSG_PROGRAM_FILTER = 0x7007E;
constexpr std::uint32_t MSG_ADD_ALLOWED_FAILED = 0x7007F;
constexpr std::uint32_t MSG_NOT_A_PROGRAM_FILE = 0x70148;
constexpr std::uint32_t MSG_STOP_NEEDS_ADMINISTRATOR = 0x70062;
constexpr std::uint32_t MSG_CONFIRM_STOP = 0x70063;
constexpr std::uint32_t MSG_NOT_STOPPABLE = 0x70064;
constexpr std::uint32_t MSG_PROCESS_SEND_FAILED = 0x70065;
constexpr std::uint32_t MSG_ALLOW_NEEDS_ADMINISTRATOR = 0x70066;
constexpr std::uint32_t MSG_CONFIRM_ALLOW = 0x70067;
constexpr std::uint32_t MSG_CONFIRM_ALLOW_FLAGGED = 0x70068;
constexpr std::uint32_t MSG_ALREADY_ALLOWED = 0x70069;
constexpr std::uint32_t MSG_REMOVAL_UNDER_WAY = 0x7006A;
constexpr std::uint32_t MSG_DETECTION_OPEN = 0x7006C;
constexpr std::uint32_t MSG_QUARANTINE_NEEDS_ADMINISTRATOR = 0x7006D;
constexpr std::uint32_t MSG_CONFIRM_QUARANTINE = 0x7006E;
constexpr std::uint32_t MSG_QUARANTINE_SEND_FAILED = 0x7006F;
constexpr std::uint32_t MSG_NOT_QUARANTINED = 0x70070;
constexpr std::uint32_t MSG_REFUSED_LIST = 0x70071;
constexpr std::uint32_t MSG_PROTECTED_ALLOW = 0x7011B;
constexpr std::uint32_t MSG_PROTECTED_LIST = 0x7011C;
constexpr std::uint32_t MSG_CONFIRM_QUARANTINE_SAVE_WORK = 0x70156;
constexpr std::uint32_t MSG_BLOCKED_BY_CONFIGURATION = 0x70163;

// The actions the agent takes on an item.
constexpr std::uint8_t ACTION_DESTROY = 1;
constexpr std::uint8_t ACTION_RESTORE = 2;
constexpr std::uint8_t ACTION_STOP = 5;
constexpr std::uint8_t ACTION_ALLOW = 6;
constexpr std::uint8_t ACTION_QUARANTINE = 7;
constexpr std::uint8_t ACTION_DELETE_ALLOWED = 8;
constexpr std::uint8_t ACTION_ADD_ALLOWED = 10;
// ACTION_SUBMIT is used both for quarantined items, through SendProcessRidCmd, and for allowed
// items, through SendProcessTrusteeCmd.
constexpr std::uint8_t ACTION_SUBMIT = 11;

// The file-open dialog's flags for choosing a program: only existing files, the current folder kept.
constexpr os::DWORD ADD_ALLOWED_DIALOG_FLAGS = os::OFN_EXPLORER | os::OFN_FILEMUSTEXIST | os::OFN_NOCHANGEDIR;

// A process whose quarantine was asked for.
constexpr std::uint32_t PENDING_QUARANTINE = 3;

// The send calls take their switches as bytes, 1 or 0.
std::uint8_t flag(bool value) { return value ? 1 : 0; }

// The item is a const reference, so its path is copied before makeUpper works on it; every process
// command sends this upper-case form.
std::wstring upperPath(const ProcessItem& item) {
    std::wstring path = item.path;
    return makeUpper(path);
}

// Joins names with ", ": appending "a" then "b" to an empty string gives "a, b".
void appendName(std::wstring& names, const std::wstring& name) {
    if (!names.empty()) names += L", ";
    names += name;
}

}  // namespace

// Blocks whenever the application reports a configuration version. Only adding an allowed program,
// allowing a process and quarantining a process call it.
bool CControlCenterDlg::IsBlockedByConfigVersion(bool showMessage) {
    if (!app_.HasConfigVersion()) return false;
    if (showMessage) Box(loadMessageText(MSG_BLOCKED_BY_CONFIGURATION), os::MB_ICONEXCLAMATION);
    return true;
}

// Called with the quarantine list's lock held. A privileged user may act on everything; anyone
// else is refused the whole command if even one ticked item still LISTED belongs to another user.
// Items in any other status are not checked.
bool CControlCenterDlg::CanActOnSelectedQuarantineItems() {
    if (app_.IsPrivilegedUser()) return true;
    CQuarantineArray& list = app_.lists.quarantineList;
    for (int i = 0; i < list.GetCount(); ++i) {
        const QuarantineItem& item = *list.GetAt(i);
        if (item.checked != 0 && item.status == QuarantineItem::LISTED && item.user != app_.userName) return false;
    }
    return true;
}

// Also called under the list's lock. With allItems (delete all) ticks are ignored and every item
// counts; items with a pending action are never checked against the user.
bool CControlCenterDlg::CanActOnSelectedTrustees(bool allItems) {
    if (app_.IsPrivilegedUser()) return true;
    CTrusteesArray& list = app_.lists.allowedList;
    for (int i = 0; i < list.GetCount(); ++i) {
        const TrusteeItem& item = *list.GetAt(i);
        if ((allItems || item.checked != 0) && item.pendingAction == 0 && item.user != app_.userName) return false;
    }
    return true;
}

// One box per failure, after the list's lock is released; false when the window was closed meanwhile.
bool CControlCenterDlg::BoxEach(int count, const std::wstring& text, os::UINT type) {
    // A count of 0 shows nothing and returns true, so the callers can call it unconditionally.
    for (int i = 0; i < count; ++i)
        if (Box(text, type) == CLOSED_WHILE_BOX_OPEN) return false;
    return true;
}

// Moves the page's ticks into the list; false, after saying so, when no row is ticked.
template <class List>
bool CControlCenterDlg::RequireTickedRows(List& list) {
    // The ticks must reach the items before AnyChecked reads them; every later check and send
    // reads item.checked.
    UpdateData(os::TRUE);
    if (list.AnyChecked()) return true;
    Box(loadMessageText(MSG_NOTHING_TICKED), os::MB_ICONEXCLAMATION);
    return false;
}

// refusal is the message id shown to a user who is not privileged; false stops the command.
bool CControlCenterDlg::RequirePrivilegedUser(std::uint32_t refusal) {
    if (app_.IsPrivilegedUser()) return true;
    Box(loadMessageText(refusal), os::MB_ICONEXCLAMATION);
    return false;
}

// What a submission says once the list's lock is released: a box per failed send, then the thanks.
void CControlCenterDlg::ReportSubmissions(int sent, int failures, std::uint32_t failureText) {
    // Closing the window during a failure box also drops the thanks. With sent 2 and failures 1,
    // one failure box is shown, then the thanks naming the research centre; with sent 0 there are
    // no thanks.
    if (!BoxEach(failures, loadMessageText(failureText), os::MB_ICONHAND)) return;
    if (sent > 0) Box(formatMessageText(MSG_SUBMITTED, {SharedString(STRING_RESEARCH_NAME)}), os::MB_ICONASTERISK);
}

// The guards run in order and stop at the first false, so the question is asked only after the
// agent is known to run and at least one row is ticked.
os::HRESULT CControlCenterDlg::OnDestroyClick(os::IHTMLElement*) {
    CQuarantineArray& list = app_.lists.quarantineList;
    if (!RequireAgentRunning(true) || !RequireTickedRows(list) || !Confirm(loadMessageText(MSG_CONFIRM_DESTROY))) return os::S_OK;
    bool refused = false;
    int failures = 0;
    // If the lock is not obtained, nothing is checked or sent, refused stays false and failures 0,
    // and the table is still rebuilt.
    if (ExclusiveHold hold(list.lock()); hold) {
        // The ownership check runs under the same lock as the sends, so it judges exactly the
        // items that are then destroyed.
        refused = !CanActOnSelectedQuarantineItems();
        // i only advances past rows that are skipped; after DeleteAt the next row takes index i.
        // With rows 0 and 1 ticked, row 0 is sent and deleted, the old row 1 is now at 0 and is
        // sent and deleted in turn.
        for (int i = 0; !refused && i < list.GetCount();) {
            const QuarantineItem& item = *list.GetAt(i);
            if (item.checked == 0 || item.status != QuarantineItem::LISTED) {
                ++i;
                continue;
            }
            if (!app_.SendProcessRidCmd(item.id, ACTION_DESTROY, 0)) ++failures;
            // The item goes whether the agent took the command or not; the next one moves into its place.
            list.DeleteAt(i);
        }
    }
    if (refused) {
        Box(formatMessageText(MSG_DESTROY_OTHERS_ITEMS, {app_.GetAppTitle()}), os::MB_ICONEXCLAMATION);
        return os::S_OK;
    }
    // BuildPageTable(true) also fills the page again, so the deleted rows disappear from the shown
    // table.
    if (!BoxEach(failures, loadMessageText(MSG_SEND_FAILED), os::MB_ICONHAND)) return os::S_OK;
    BuildPageTable(true);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnRestoreClick(os::IHTMLElement*) {
    CQuarantineArray& list = app_.lists.quarantineList;
    if (!RequireAgentRunning(true) || !RequireTickedRows(list) || !Confirm(loadMessageText(MSG_CONFIRM_RESTORE))) return os::S_OK;
    // AutoSubmissions decides whether each restored item is also submitted.
    const std::uint8_t submit = flag(app_.uiSettings.AutoSubmissions != 0);
    bool refused = false;
    bool failed = false;
    if (ExclusiveHold hold(list.lock()); hold) {
        refused = !CanActOnSelectedQuarantineItems();
        // Restored items stay in the list with the status COMMAND_SENT. That status is not LISTED,
        // so a second restore or destroy skips them.
        for (int i = 0; !refused && !failed && i < list.GetCount(); ++i) {
            QuarantineItem& item = *list.GetAt(i);
            if (item.checked == 0 || item.status != QuarantineItem::LISTED) continue;
            // The first refused send ends the command: the items after it stay as they are.
            failed = !app_.SendProcessRidCmd(item.id, ACTION_RESTORE, submit);
            // After a failed send the loop stops, so the failed item and every ticked item after
            // it keep status LISTED.
            if (!failed) item.status = QuarantineItem::COMMAND_SENT;
        }
    }
    if (refused) {
        Box(formatMessageText(MSG_RESTORE_OTHERS_ITEMS, {app_.GetAppTitle()}), os::MB_ICONEXCLAMATION);
        return os::S_OK;
    }
    if (failed && Box(loadMessageText(MSG_SEND_FAILED), os::MB_ICONHAND) == CLOSED_WHILE_BOX_OPEN) return os::S_OK;
    BuildPageTable(false);
    return os::S_OK;
}

// No ownership or status check here: every ticked item is sent, and its tick is cleared whether
// the send worked or not. The table is not rebuilt.
os::HRESULT CControlCenterDlg::OnSubmitQuarantinedClick(os::IHTMLElement*) {
    CQuarantineArray& list = app_.lists.quarantineList;
    if (!RequireAgentRunning(true) || !RequireTickedRows(list)) return os::S_OK;
    int sent = 0;
    int failures = 0;
    if (ExclusiveHold hold(list.lock()); hold) {
        for (int i = 0; i < list.GetCount(); ++i) {
            QuarantineItem& item = *list.GetAt(i);
            if (item.checked == 0) continue;
            if (app_.SendProcessRidCmd(item.id, ACTION_SUBMIT, 0)) {
                ++sent;
            } else {
                ++failures;
            }
            item.checked = 0;
        }
    }
    ReportSubmissions(sent, failures, MSG_SEND_FAILED);
    return os::S_OK;
}

// Items with a pending action are skipped; ticks are left as they are, unlike the quarantined
// submission.
os::HRESULT CControlCenterDlg::OnSubmitAllowedClick(os::IHTMLElement*) {
    CTrusteesArray& list = app_.lists.allowedList;
    if (!RequireAgentRunning(true) || !RequireTickedRows(list)) return os::S_OK;
    int sent = 0;
    int failures = 0;
    if (ExclusiveHold hold(list.lock()); hold) {
        for (int i = 0; i < list.GetCount(); ++i) {
            const TrusteeItem& item = *list.GetAt(i);
            if (item.checked == 0 || item.pendingAction != 0) continue;
            if (app_.SendProcessTrusteeCmd(item.id, item.receivedPath, L"", ACTION_SUBMIT, 1, 0, 0, 0, 0)) {
                ++sent;
            } else {
                ++failures;
            }
        }
    }
    ReportSubmissions(sent, failures, MSG_SUBMIT_ALLOWED_FAILED);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnAddAllowedClick(os::IHTMLElement*) {
    // A close asked for while the failure is told is carried out under the box: what follows it
    // reaches the application, not this window.
    CTrayApp& app = app_;
    if (!RequireAgentRunning(true) || IsBlockedByConfigVersion(true)) return os::S_OK;
    const std::wstring filter = loadMessageText(MSG_PROGRAM_FILTER);
    std::wstring path;
    // The file dialog opens again after each path that is not an existing file, until one is or
    // the user cancels.
    for (;;) {
        os::CFileDialog dialog(os::TRUE, nullptr, nullptr, ADD_ALLOWED_DIALOG_FLAGS, filter.c_str(), this);
        if (dialog.DoModal() != os::IDOK) return os::S_OK;
        path = dialog.GetPathName();
        if (isExistingFile(path)) break;
        if (Box(formatMessageText(MSG_NOT_A_PROGRAM_FILE, {path}), os::MB_ICONHAND) == CLOSED_WHILE_BOX_OPEN)
            return os::S_OK;
    }
    std::wstring md5;
    // If hashing fails, hashed is false and goes to the agent as the flag beside the hash text.
    const bool hashed = vq::FileSystem::getModuleMd5Hex(path, md5);
    const std::uint8_t submit = flag(app.uiSettings.AutoSubmissions != 0);
    // The box is shown only after a failed send; closed is true only when the window was asked to
    // close during that box.
    const bool closed = !app.SendProcessTrusteeCmd(L"", path, md5, ACTION_ADD_ALLOWED, 1, flag(hashed), 0, submit, 0) &&
                        Box(loadMessageText(MSG_ADD_ALLOWED_FAILED), os::MB_ICONHAND) == CLOSED_WHILE_BOX_OPEN;
    // The agent's list may now differ from the one shown: it is emptied and asked for again, also
    // when the window went meanwhile.
    app.lists.allowedList.RemoveAll();
    if (!closed) BuildPageTable(false);
    // A failed request is only logged; the list stays empty until the agent's answer arrives.
    if (!app.SendRequestInfoCmd(RequestKind::AllowedItems))
        writeTrayLog(L"CControlCenterDlg failed to send RequestInfoCmd TRUST_LIST to the agent.");
    return os::S_OK;
}

// The agent gets the item's own id, received path, key text and its three stored flags back.
bool CControlCenterDlg::SendDeleteAllowed(const TrusteeItem& item, std::uint8_t submit) {
    return app_.SendProcessTrusteeCmd(item.id, item.receivedPath, item.keyText, ACTION_DELETE_ALLOWED, flag(item.flag1),
                                      flag(item.flag2), flag(item.flag3), submit, 0);
}

// Same shape as destroy: ownership checked under the lock, each ticked row without a pending
// action is sent and removed at once, and i stays put after a removal.
os::HRESULT CControlCenterDlg::OnDeleteAllowedClick(os::IHTMLElement*) {
    CTrusteesArray& list = app_.lists.allowedList;
    if (!RequireAgentRunning(true) || !RequireTickedRows(list) || !Confirm(loadMessageText(MSG_CONFIRM_DELETE_ALLOWED))) return os::S_OK;
    const std::uint8_t submit = flag(app_.uiSettings.AutoSubmissions != 0);
    bool refused = false;
    int failures = 0;
    int removed = 0;
    if (ExclusiveHold hold(list.lock()); hold) {
        refused = !CanActOnSelectedTrustees(false);
        for (int i = 0; !refused && i < list.GetCount();) {
            const TrusteeItem& item = *list.GetAt(i);
            if (item.checked == 0 || item.pendingAction != 0) {
                ++i;
                continue;
            }
            if (!SendDeleteAllowed(item, submit)) ++failures;
            list.DeleteAt(i);
            ++removed;
        }
    }
    if (refused) {
        Box(formatMessageText(MSG_DELETE_OTHERS_ALLOWED, {app_.GetAppTitle()}), os::MB_ICONEXCLAMATION);
        return os::S_OK;
    }
    if (!BoxEach(failures, loadMessageText(MSG_SEND_FAILED), os::MB_ICONHAND)) return os::S_OK;
    // Instead of rebuilding the table itself, the command asks the frame window to refresh the
    // allowed page, and only when at least one row went.
    if (removed > 0) postToFrame(app_.frameWindow, WM_REFRESH_PAGE, PAGE_ALLOWED_VIEW);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnDeleteAllAllowedClick(os::IHTMLElement*) {
    CTrusteesArray& list = app_.lists.allowedList;
    if (!RequireAgentRunning(true)) return os::S_OK;
    // An empty list is reported before the question, so the user is never asked to confirm
    // deleting nothing.
    if (list.GetCount() == 0) {
        Box(loadMessageText(MSG_NO_ALLOWED_ITEMS), os::MB_ICONEXCLAMATION);
        return os::S_OK;
    }
    if (!Confirm(loadMessageText(MSG_CONFIRM_DELETE_ALL_ALLOWED))) return os::S_OK;
    // Unlike the other commands, no tick is required; the page's ticks are read back but
    // CanActOnSelectedTrustees(true) ignores them.
    UpdateData(os::TRUE);
    const std::uint8_t submit = flag(app_.uiSettings.AutoSubmissions != 0);
    bool refused = false;
    int failures = 0;
    if (ExclusiveHold hold(list.lock()); hold) {
        refused = !CanActOnSelectedTrustees(true);
        if (!refused) {
            for (int i = 0; i < list.GetCount(); ++i) {
                const TrusteeItem& item = *list.GetAt(i);
                // Items with a pending action are not sent, yet RemoveAll below takes them out of
                // the list too.
                if (item.pendingAction == 0 && !SendDeleteAllowed(item, submit)) ++failures;
            }
            // Emptied and received: the page shows an empty table, not the waiting row.
            list.RemoveAll();
            list.EndOfList(nullptr);
        }
    }
    if (refused) {
        Box(formatMessageText(MSG_DELETE_OTHERS_ALLOWED, {app_.GetAppTitle()}), os::MB_ICONEXCLAMATION);
        return os::S_OK;
    }
    if (!BoxEach(failures, loadMessageText(MSG_SEND_FAILED), os::MB_ICONHAND)) return os::S_OK;
    postToFrame(app_.frameWindow, WM_REFRESH_PAGE, PAGE_ALLOWED_VIEW);
    return os::S_OK;
}

// The process is named to the agent by its id together with its time, and by its upper-case path.
bool CControlCenterDlg::SendProcessAction(const ProcessItem& item, std::uint8_t action, std::uint8_t submit) {
    return app_.SendProcessPid(item.processId, item.processTime, action, upperPath(item), submit, 0);
}

// Stopping needs a privileged user, and that is checked before the question. Rows that cannot be
// stopped are only noted under the lock; their boxes come after it is released.
os::HRESULT CControlCenterDlg::OnStopClick(os::IHTMLElement*) {
    CProcessArray& list = app_.lists.processList;
    if (!RequireAgentRunning(true) || !RequireTickedRows(list) || !RequirePrivilegedUser(MSG_STOP_NEEDS_ADMINISTRATOR))
        return os::S_OK;
    if (!Confirm(loadMessageText(MSG_CONFIRM_STOP))) return os::S_OK;
    std::vector<std::wstring> notStoppable;
    int failures = 0;
    if (ExclusiveHold hold(list.lock()); hold) {
        // i stays after RemoveByPid, so the row that moves into index i is examined next.
        for (int i = 0; i < list.GetCount();) {
            const ProcessItem& item = *list.GetAt(i);
            if (item.checked == 0 || item.pendingAction != 0) {
                ++i;
                continue;
            }
            if (!item.stoppable) {
                notStoppable.push_back(item.name);
                ++i;
                continue;
            }
            if (!SendProcessAction(item, ACTION_STOP, 0)) ++failures;
            // Gone from the table at once, whether the agent took the command or not.
            list.RemoveByPid(item);
        }
    }
    for (const std::wstring& name : notStoppable)
        if (Box(formatMessageText(MSG_NOT_STOPPABLE, {name}), os::MB_ICONEXCLAMATION) == CLOSED_WHILE_BOX_OPEN)
            return os::S_OK;
    if (!BoxEach(failures, loadMessageText(MSG_PROCESS_SEND_FAILED), os::MB_ICONHAND)) return os::S_OK;
    BuildPageTable(true);
    return os::S_OK;
}

// Three passes: under the shared lock it notes what each ticked process needs, then it asks and
// tells with no lock held, then under the exclusive lock it sends only the approved ones. Example:
// A protected, B flagged, C plain; A gets a refusal box, B a question answered no, and only C is
// sent.
os::HRESULT CControlCenterDlg::OnAllowClick(os::IHTMLElement*) {
    CProcessArray& list = app_.lists.processList;
    if (!RequireAgentRunning(true) || IsBlockedByConfigVersion(true) || !RequireTickedRows(list) ||
        !RequirePrivilegedUser(MSG_ALLOW_NEEDS_ADMINISTRATOR))
        return os::S_OK;
    if (!Confirm(loadMessageText(MSG_CONFIRM_ALLOW))) return os::S_OK;
    const std::uint8_t submit = flag(app_.uiSettings.AutoSubmissions != 0);

    // First what each ticked process needs: a refusal, a question, or the command.
    struct Candidate {
        std::uint32_t processId;
        std::wstring name;
        std::uint32_t refusal;  // 0: none
        bool ask;
    };
    std::vector<Candidate> candidates;
    if (SharedHold hold(list.lock()); hold) {
        for (int i = 0; i < list.GetCount(); ++i) {
            const ProcessItem& item = *list.GetAt(i);
            if (item.checked == 0 || item.pendingAction != 0) continue;
            const std::uint32_t refusal =
                item.isProtected ? MSG_PROTECTED_ALLOW : item.allowed ? MSG_ALREADY_ALLOWED : 0;
            // The question is asked only for a flagged process that has no refusal.
            candidates.push_back({item.processId, item.name, refusal, refusal == 0 && item.flagged});
        }
    }
    std::vector<std::uint32_t> approved;
    for (const Candidate& candidate : candidates) {
        if (candidate.refusal != 0) {
            if (Box(formatMessageText(candidate.refusal, {candidate.name}), os::MB_ICONEXCLAMATION) == CLOSED_WHILE_BOX_OPEN)
                return os::S_OK;
            continue;
        }
        if (candidate.ask) {
            const int answer = Box(formatMessageText(MSG_CONFIRM_ALLOW_FLAGGED, {candidate.name}),
                                   os::MB_YESNO | os::MB_ICONEXCLAMATION | os::MB_DEFBUTTON2);
            if (answer == CLOSED_WHILE_BOX_OPEN) return os::S_OK;
            // A flagged process the user did not confirm keeps its tick.
            if (answer != os::IDYES) continue;
        }
        approved.push_back(candidate.processId);
    }
    int failures = 0;
    if (!approved.empty()) {
        // The list may have changed while the boxes were open, so each row is checked again: still
        // ticked, no pending action, and its id among the approved. Every row with an approved id
        // is sent.
        ExclusiveHold hold(list.lock());
        for (int i = 0; hold && i < list.GetCount(); ++i) {
            ProcessItem& item = *list.GetAt(i);
            if (item.checked == 0 || item.pendingAction != 0) continue;
            if (std::find(approved.begin(), approved.end(), item.processId) == approved.end()) continue;
            if (!SendProcessAction(item, ACTION_ALLOW, submit)) ++failures;
            // The tick is cleared and the row shown as allowed even when the send failed; the
            // failure is only told below.
            item.checked = 0;
            item.allowed = true;
        }
    }
    if (!BoxEach(failures, loadMessageText(MSG_PROCESS_SEND_FAILED), os::MB_ICONHAND)) return os::S_OK;
    BuildPageTable(true);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnQuarantineClick(os::IHTMLElement*) {
    CProcessArray& list = app_.lists.processList;
    if (!RequireAgentRunning(true) || IsBlockedByConfigVersion(true)) return os::S_OK;
    // A removal under way or an open detection dialog stops the command before the ticks are read
    // or privilege is checked.
    if (app_.removalInProgress != 0) {
        Box(loadMessageText(MSG_REMOVAL_UNDER_WAY), os::MB_ICONHAND);
        return os::S_OK;
    }
    if (app_.detectionDialog != nullptr) {
        Box(loadMessageText(MSG_DETECTION_OPEN), os::MB_ICONEXCLAMATION);
        return os::S_OK;
    }
    if (!RequireTickedRows(list) || !RequirePrivilegedUser(MSG_QUARANTINE_NEEDS_ADMINISTRATOR)) return os::S_OK;
    // ShowSaveYourDocuments picks which confirmation text the user sees.
    const bool saveWork = app_.uiSettings.ShowSaveYourDocuments != 0;
    if (!Confirm(loadMessageText(saveWork ? MSG_CONFIRM_QUARANTINE_SAVE_WORK : MSG_CONFIRM_QUARANTINE))) return os::S_OK;
    const std::uint8_t submit = flag(app_.uiSettings.AutoSubmissions != 0);
    std::wstring protectedNames;
    std::wstring refusedNames;
    bool lastSendFailed = false;
    if (ExclusiveHold hold(list.lock()); hold) {
        for (int i = 0; i < list.GetCount(); ++i) {
            ProcessItem& item = *list.GetAt(i);
            if (item.checked == 0 || item.pendingAction != 0) continue;
            if (item.isProtected) {
                appendName(protectedNames, item.name);
            } else if (item.stoppable && !item.allowed) {
                // Each send overwrites this flag, so the failure box below depends only on the
                // last send. Every failed item's name is still put in the refused list.
                lastSendFailed = !SendProcessAction(item, ACTION_QUARANTINE, submit);
                if (lastSendFailed) {
                    appendName(refusedNames, item.name);
                } else {
                    // The pending action keeps the row out of every later command, since each one
                    // skips rows whose pendingAction is not 0.
                    item.pendingAction = PENDING_QUARANTINE;
                    item.checked = 0;
                }
            } else {
                // Rows that cannot be stopped or are already allowed are not sent and keep their
                // ticks.
                appendName(refusedNames, item.name);
            }
        }
    }
    if (lastSendFailed && Box(loadMessageText(MSG_QUARANTINE_SEND_FAILED), os::MB_ICONHAND) == CLOSED_WHILE_BOX_OPEN)
        return os::S_OK;
    BuildPageTable(true);
    if (refusedNames.empty() && protectedNames.empty()) return os::S_OK;
    // One box covers all refusals: the base text, then the refused list, then the protected list,
    // e.g. refused "a, b" and protected "c".
    std::wstring text = loadMessageText(MSG_NOT_QUARANTINED);
    if (!refusedNames.empty()) text += formatMessageText(MSG_REFUSED_LIST, {refusedNames});
    if (!protectedNames.empty()) text += formatMessageText(MSG_PROTECTED_LIST, {protectedNames});
    Box(text, os::MB_ICONEXCLAMATION);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnDeleteAllActivityClick(os::IHTMLElement*) {
    // Without reportable events the soft maximum sent is 0.
    const std::uint32_t softMaximum =
        app_.reportableEvents ? static_cast<std::uint32_t>(app_.reportableEvents->eventLogItemsSoftMaximum) : 0;
    std::wstring errorText;
    // ClearUiEventLog reports failure through errorText; the page's list is emptied only when that
    // text stays empty.
    app_.ClearUiEventLog(errorText, 0, softMaximum);
    if (!errorText.empty()) {
        if (Box(errorText, os::MB_ICONHAND) == CLOSED_WHILE_BOX_OPEN) return os::S_OK;
    } else {
        app_.lists.activityPage.RemoveAll();
    }
    // The refresh of the activity page is asked for after either outcome, unless the window was
    // closed during the error box.
    postToFrame(app_.frameWindow, WM_REFRESH_PAGE, PAGE_ACTIVITY_VIEW);
    return os::S_OK;
}

}  // namespace tray
