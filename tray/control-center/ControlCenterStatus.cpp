// The control centre's status page: whether the agent protects the computer, its stop and start,
// the agent's three counters and the message centre of the notifications kept for the user.
#include <ctime>
#include <string>

#include "foundation/AgentMarkup.h"
#include "control-center/AgentStopCleanup.h"
#include "control-center/CControlCenterDlg.h"
#include "control-center/ControlCenterButtons.h"
#include "foundation/HtmlMarkup.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

// Message-text ids for loadMessageText and formatMessageText: protection texts, start and stop
// tips, message-box texts, page labels and message-centre texts.
constexpr std::uint32_t MSG_PROTECTED = 0x7008F;
constexpr std::uint32_t MSG_PROTECTED_DEFAULT_CONFIGURATION = 0x70162;
constexpr std::uint32_t MSG_STOPPED = 0x70090;
constexpr std::uint32_t MSG_STOPPING = 0x70091;
constexpr std::uint32_t MSG_STARTING = 0x70092;
constexpr std::uint32_t TIP_START_AGENT = 0x7015D;
constexpr std::uint32_t TIP_STOP_AGENT = 0x7015E;
constexpr std::uint32_t MSG_STATE_UNREADABLE = 0x70007;
constexpr std::uint32_t MSG_STOP_NEEDS_ADMINISTRATOR = 0x70078;
constexpr std::uint32_t MSG_STOP_DURING_UPDATE = 0x70072;
constexpr std::uint32_t MSG_STOP_CONFIRM = 0x70073;
constexpr std::uint32_t MSG_SHUTDOWN_NOT_SENT = 0x70074;
constexpr std::uint32_t MSG_INFORMATION_CENTER = 0x70106;
constexpr std::uint32_t MSG_THREATS_REMOVED = 0x70107;
constexpr std::uint32_t MSG_PROCESSES_WATCHED = 0x70108;
constexpr std::uint32_t MSG_BEHAVIOURS_WATCHED = 0x70109;
constexpr std::uint32_t MSG_PROTECTION_STATUS = 0x7010A;
constexpr std::uint32_t MSG_NO_MESSAGES_YET = 0x70045;
constexpr std::uint32_t MSG_STATE_INFORMATION = 0x70094;
constexpr std::uint32_t MSG_STATE_ALERT = 0x70095;
constexpr std::uint32_t MSG_STATE_STATUS = 0x70096;
constexpr std::uint32_t MSG_SHOW = 0x70097;
constexpr std::uint32_t MSG_DELETE = 0x70098;
constexpr std::uint32_t MSG_NO_NEW_MESSAGES = 0x70117;
constexpr std::uint32_t MSG_ONE_NEW_MESSAGE = 0x70118;
constexpr std::uint32_t MSG_NEW_MESSAGES = 0x70119;

// Flag bits of a kept notification. MakeMessageStateHtml tests information first, so a record
// carrying both bits shows as information.
constexpr std::uint8_t FLAG_INFORMATION = 0x08;
constexpr std::uint8_t FLAG_ALERT = 0x10;

constexpr const wchar_t* STATUS_ON_IMAGE = L"<img src=\"status_on.gif\" align=\"middle\">";
constexpr const wchar_t* STATUS_OFF_IMAGE = L"<img src=\"status_off.gif\" align=\"middle\">";

// A picture of a button that cannot be pressed: no id, so a click reaches nothing.
std::wstring inactivePicture(const std::wstring& image, const std::wstring& skinPath, std::uint32_t altText) {
    // The resource URL is escaped as an attribute, and the alt text comes from the message table.
    return L"<img src=\"" + escapeHtmlAttribute(makeResourceUrl(image, skinPath, false)) + L"\" alt=\"" +
           loadMessageText(altText) + L"\">";
}

// An arrow to the previous or next message, or its plain picture when there is none.
std::wstring arrowCell(const vq::NotificationMsgStruct* target, const wchar_t* id, const wchar_t* image,
                       const wchar_t* hoverImage) {
    // With no neighbour the cell holds only the picture: no link, no id, no hover swap.
    if (target == nullptr) return std::wstring(L"<td><img border=\"0\" src=\"") + image + L"\"></td>";
    // The link points at "#key", so a click navigates with the neighbour's key, which
    // OnBeforeNavigate makes current. It carries the same MsgTitle id as the list's Show links.
    return L"<td><a id=\"MsgTitle\" href=\"#" + escapeHtmlAttribute(target->key) + L"\"><span class=\"collapsed\">" + id +
           L"</span><img border=\"0\" src=\"" + image + L"\" id=\"" + id + L"\" onMouseOver=\"MM_swapImage('" + id +
           L"','','" + hoverImage + L"',1)\" onMouseOut=\"MM_swapImgRestore()\"></a></td>";
}

}  // namespace

// Any state other than running, stop pending or start pending maps to AGENT_STOPPED, and so does
// whatever GetAgentServiceState returns when it fails.
void CControlCenterDlg::RefreshAgentState() {
    bool ok = false;
    switch (app_.GetAgentServiceState(ok)) {
    case os::SERVICE_RUNNING: agentState = AGENT_RUNNING; break;
    case os::SERVICE_STOP_PENDING: agentState = AGENT_STOPPING; break;
    case os::SERVICE_START_PENDING: agentState = AGENT_STARTING; break;
    default: agentState = AGENT_STOPPED; break;
    }
}

// Rebuilds the protection text, status picture and start/stop button from agentState. While a stop
// or start is pending, the button is an inactive picture, so no second request can be clicked.
void CControlCenterDlg::UpdateAgentStatus(bool update) {
    std::wstring skinPath;
    app_.GetResourceDllPath(skinPath);
    switch (agentState) {
    case AGENT_RUNNING:
        // A running agent reads as protected, and the text chosen depends on HasConfigVersion.
        protectionText = loadMessageText(app_.HasConfigVersion() ? MSG_PROTECTED_DEFAULT_CONFIGURATION : MSG_PROTECTED);
        statusImageHtml = STATUS_ON_IMAGE;
        BuildImageButtonHtml(startStopButtonHtml, L"b_stop", L"StopAgent", TIP_STOP_AGENT, true, false);
        break;
    case AGENT_STOPPING:
        protectionText = loadMessageText(MSG_STOPPING);
        statusImageHtml = STATUS_OFF_IMAGE;
        startStopButtonHtml = inactivePicture(L"b_stop_f2.png", skinPath, TIP_STOP_AGENT);
        break;
    case AGENT_STARTING:
        protectionText = loadMessageText(MSG_STARTING);
        statusImageHtml = STATUS_OFF_IMAGE;
        startStopButtonHtml = inactivePicture(L"b_start_f2.png", skinPath, TIP_START_AGENT);
        break;
    default:
        protectionText = loadMessageText(MSG_STOPPED);
        statusImageHtml = STATUS_OFF_IMAGE;
        BuildImageButtonHtml(startStopButtonHtml, L"b_start", L"StartAgent", TIP_START_AGENT, true, false);
        break;
    }
    // Pushes the new markup into the page only when asked to, when the status page is showing and
    // when the window exists; otherwise the fields wait for the next fill.
    if (update && page == PAGE_STATUS_VIEW && os::IsWindow(GetSafeHwnd())) UpdateData(os::FALSE);
}

// Works only in the filling direction. The message centre is built before the counter because it
// may remove expired records and set the current key, and the counter reads both.
void CControlCenterDlg::FillStatusPage(os::CDataExchange* exchange) {
    if (exchange->m_bSaveAndValidate) return;
    // The counters are copied into locals so that SafeInnerText receives their addresses.
    const os::DWORD attacks = app_.attackCount;
    const os::DWORD processes = app_.processCount;
    const os::DWORD behaviours = app_.behaviourCount;
    SafeInnerText(exchange, L"number_of_attacks", &attacks);
    SafeInnerText(exchange, L"number_of_processes", &processes);
    SafeInnerText(exchange, L"number_of_behaviors", &behaviours);
    DDX_ElementHtml(exchange, L"protection_status_top", protectionText, false);
    DDX_ElementHtml(exchange, L"status_image", statusImageHtml, false);
    DDX_ElementHtml(exchange, L"start_stop_button", startStopButtonHtml, false);
    BuildMessageCenter();
    DDX_ElementHtml(exchange, L"info_center", infoCenterHtml, false);
    DDX_ElementHtml(exchange, L"info_navigator", infoNavigatorHtml, true);
    BuildMessageCounter();
    DDX_ElementHtml(exchange, L"message_counter", messageCounterHtml, true);
    // Labels whose texts come from the message table, written as inner text.
    const struct {
        const wchar_t* id;
        std::uint32_t text;
    } labels[] = {
        {L"InformationCenter", MSG_INFORMATION_CENTER},   {L"TdMalwareItemsRemoved", MSG_THREATS_REMOVED},
        {L"TdProcessesMonitored", MSG_PROCESSES_WATCHED}, {L"TdBehaviorsMonitored", MSG_BEHAVIOURS_WATCHED},
        {L"TabStatusSubtitile", MSG_PROTECTION_STATUS},
    };
    for (const auto& label : labels) {
        std::wstring text = loadMessageText(label.text);
        DDX_DHtml_ElementInnerText(exchange, label.id, text);
    }
    const ButtonTable buttons = controlCenterButtons(PAGE_STATUS_VIEW);
    DDX_ButtonTable(exchange, buttons.rows, buttons.count);
}

// Each refusal, whether unreadable state, missing privilege, a declined confirmation or an unsent
// request, shows its box where it has one and returns S_OK with agentState unchanged. A stopped
// agent is ignored silently.
os::HRESULT CControlCenterDlg::OnStopAgentClick(os::IHTMLElement*) {
    bool ok = false;
    const bool running = app_.IsAgentRunning(ok);
    if (!ok) {
        Box(loadMessageText(MSG_STATE_UNREADABLE), os::MB_ICONHAND);
        return os::S_OK;
    }
    if (!running) return os::S_OK;
    if (!app_.IsPrivilegedUser()) {
        Box(loadMessageText(MSG_STOP_NEEDS_ADMINISTRATOR), os::MB_ICONEXCLAMATION);
        return os::S_OK;
    }
    // A stop asked for during an update gets its own confirmation text.
    const bool updating = app_.updateInProgress != 0;
    if (!Confirm(loadMessageText(updating ? MSG_STOP_DURING_UPDATE : MSG_STOP_CONFIRM))) return os::S_OK;
    if (!requestAgentStop(app_)) {
        Box(loadMessageText(MSG_SHUTDOWN_NOT_SENT), os::MB_ICONHAND);
        return os::S_OK;
    }
    // Only this stop clears the behaviour count; the icon menu's keeps it.
    app_.behaviourCount = 0;
    // Set directly, not reread from the service, so the page shows stopping at once.
    agentState = AGENT_STOPPING;
    UpdateAgentStatus(true);
    return os::S_OK;
}

// An unreadable state shows a box. A stopped agent is started: a non-empty errorText reports
// failure and leaves agentState as it was, while success sets AGENT_STARTING.
os::HRESULT CControlCenterDlg::OnStartAgentClick(os::IHTMLElement*) {
    bool ok = false;
    const bool running = app_.IsAgentRunning(ok);
    if (!ok) {
        // When Box reports CLOSED_WHILE_BOX_OPEN, the method returns before touching the page.
        if (Box(loadMessageText(MSG_STATE_UNREADABLE), os::MB_ICONHAND) == CLOSED_WHILE_BOX_OPEN) return os::S_OK;
    } else if (!running) {
        std::wstring errorText;
        app_.StartAgentService(errorText);
        if (!errorText.empty()) {
            if (Box(errorText, os::MB_ICONHAND) == CLOSED_WHILE_BOX_OPEN) return os::S_OK;
        } else {
            agentState = AGENT_STARTING;
        }
    }
    // Every other path, including an agent that was already running, redraws from the current
    // agentState.
    UpdateAgentStatus(true);
    return os::S_OK;
}

// Colour and label of a record's kind, green status by default. Example: flags 0x18 holds both
// bits and is drawn blue as information, because information is tested first.
std::wstring CControlCenterDlg::MakeMessageStateHtml(const vq::NotificationMsgStruct& record) {
    const wchar_t* colour = L"#008700";
    std::uint32_t text = MSG_STATE_STATUS;
    if (record.flags & FLAG_INFORMATION) {
        colour = L"#0000ff";
        text = MSG_STATE_INFORMATION;
    } else if (record.flags & FLAG_ALERT) {
        colour = L"#ff0000";
        text = MSG_STATE_ALERT;
    }
    return std::wstring(L"<span class=\"msgLink\" style=\"font-weight: bold; color: ") + colour + L"\">" +
           loadMessageText(text) + L"</span>";
}

// Shows either one selected message with previous, next and delete controls, or the list of
// unexpired messages with Show and Delete links. Selection: with more than one record the current
// key picks it; with exactly one record the tail is shown.
void CControlCenterDlg::BuildMessageCenter() {
    using Record = vq::NotificationMsgStruct;
    NotificationQueue& queue = app_.lists.keptNotifications;
    // Seconds since the epoch, compared with each record's expiryTime.
    const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
    Record* selected = nullptr;
    // If the lock cannot be had, nothing is selected and the list path below is tried.
    if (ExclusiveHold hold(queue.lock()); hold) {
        const int count = queue.GetCount();
        if (count > 1) {
            const std::wstring key = queue.GetCurrentKey();
            // A key whose record is gone, for example one just deleted, gives null, and the list
            // is shown instead.
            if (!key.empty()) selected = queue.FindByKey(key);
        } else if (count == 1) {
            selected = queue.PeekTail();
        }
    }
    // Cleared first, so a path that ends without building leaves the page's blocks empty.
    infoCenterHtml.clear();
    infoNavigatorHtml.clear();
    if (selected != nullptr) {
        // Records the shown message as current, so a later fill finds it again by key.
        queue.SetCurrentKey(selected->key);
        const Record* previous = queue.GetPrevOf(selected);
        const Record* next = queue.GetNextOf(selected);
        // The title is escaped and the body keeps formatting only.
        infoCenterHtml = L"<div class=\"pad\">" + MakeMessageStateHtml(*selected) + L"<b>" +
                         escapeHtml(selected->title, false) + L"</b></div><br>" + formattingOnly(selected->body);
        std::wstring deleteButton;
        BuildImageButtonHtml(deleteButton, L"delete", L"MsgDelete", 0, true, false);
        // The delete button sits in a link to "#key". OnMsgDeleteClick sets deletePending, then
        // OnBeforeNavigate removes the record with that key.
        infoNavigatorHtml = L"<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr>" +
                            arrowCell(previous, L"button_previous", L"arrow1.png", L"arrow1_f2.png") +
                            arrowCell(next, L"button_next", L"arrow2.png", L"arrow2_f2.png") + L"<td><a href=\"#" +
                            escapeHtmlAttribute(selected->key) + L"\">" + deleteButton + L"</a></td></tr></table>";
        return;
    }
    if (queue.IsEmpty()) {
        // The empty-queue text is formatted with the product name and the application title.
        infoCenterHtml = formatMessageText(MSG_NO_MESSAGES_YET, {SharedString(STRING_PRODUCT_NAME), app_.GetAppTitle()});
        return;
    }
    // If the lock fails here, infoCenterHtml stays empty.
    ExclusiveHold hold(queue.lock());
    if (!hold) return;
    infoCenterHtml = L"<div class=\"pad\">";
    // The next record is fetched before the current one may be removed, so the walk goes on past a
    // removal.
    for (Record* record = queue.GetFirst(); record != nullptr;) {
        Record* following = queue.GetNext();
        // A record whose expiryTime equals now already counts as expired and is removed.
        if (record->expiryTime > now) {
            const std::wstring key = escapeHtmlAttribute(record->key);
            infoCenterHtml += MakeMessageStateHtml(*record) + L"<span class=\"msgLink\">" +
                              escapeHtml(record->title, false) + L" &nbsp;</span><nobr><a id=\"MsgTitle\" class=\"msgLink\" href=\"#" +
                              key + L"\">" + loadMessageText(MSG_SHOW) +
                              L"</a><span class=\"msgLink\">&nbsp;|&nbsp;</span><a id=\"MsgDelete\" class=\"msgLink\" href=\"#" +
                              key + L"\">" + loadMessageText(MSG_DELETE) + L"</a></nobr><br><hr style=\"color: #d0d0d0\"/>";
        } else {
            queue.Remove(record, true);
        }
        record = following;
    }
    infoCenterHtml += L"</div>";
}

// Example: 3 records give MSG_NEW_MESSAGES formatted with 3. With a current key and more than one
// record, the text becomes a link to "#", and OnBeforeNavigate reads that as an empty key and
// returns to the list.
void CControlCenterDlg::BuildMessageCounter() {
    NotificationQueue& queue = app_.lists.keptNotifications;
    const int count = queue.GetCount();
    const std::wstring text = count == 0   ? loadMessageText(MSG_NO_NEW_MESSAGES)
                              : count == 1 ? loadMessageText(MSG_ONE_NEW_MESSAGE)
                                           : formatMessageText(MSG_NEW_MESSAGES, {static_cast<std::uint32_t>(count)});
    if (!queue.GetCurrentKey().empty() && count > 1) {
        messageCounterHtml = L"&nbsp;<a class=\"headerLink\" href=\"#\">(" + text + L")</a>&nbsp;";
    } else {
        messageCounterHtml = L"&nbsp;(" + text + L")&nbsp;";
    }
}

// Acts only on the status page and only for addresses with a "#". The deletion runs before the key
// is made current, so a deleted key then finds no record and the list or the lone tail shows.
void CControlCenterDlg::OnBeforeNavigate(os::LPCWSTR url) {
    const std::wstring target = url != nullptr ? url : L"";
    // The page's own address has no "#": the key is everything after the first one, so a key that
    // holds a "#" itself reads back whole.
    const std::size_t hash = target.find(L'#');
    if (page == PAGE_STATUS_VIEW && hash != std::wstring::npos) {
        const std::wstring key = target.substr(hash + 1);
        NotificationQueue& queue = app_.lists.keptNotifications;
        if (deletePending) {
            queue.RemoveByKey(key, true);
            deletePending = false;
        }
        queue.SetCurrentKey(key);
        // The counter's link has no handler of its own to reload the page: the list comes back now.
        if (key.empty()) LoadPage(page);
    }
    // The base handling runs for every navigation, handled here or not.
    CHarbinalDlg::OnBeforeNavigate(url);
}

// The Show links and the arrows share the status tab's click handling; the key itself arrives
// through the navigation to "#key".
os::HRESULT CControlCenterDlg::OnMsgTitleClick(os::IHTMLElement* element) { return OnTabStatusClick(element); }

os::HRESULT CControlCenterDlg::OnMsgDeleteClick(os::IHTMLElement* element) {
    // Set before the click handling, so the navigation that follows removes the record instead of
    // only selecting it.
    deletePending = true;
    return OnTabStatusClick(element);
}

}  // namespace tray
