/*
 * Keeps one notification-area icon in step with the NOTIFYICONDATAW record in data_: each change
 * sets uFlags to just the fields it alters and sends it through Notify's retry loop, and while
 * hidden_ is set a change only updates data_ and the shell is not called. Queued IconSets play one
 * after another on TIMER_NEXT_FRAME; the first one to start saves the icon and tooltip, the icon
 * comes back when the queue empties, and the tooltip comes back after a further delay on
 * TIMER_RESTORE_TOOLTIP. A right click loads the menu resource named by uID, puts in the
 * message-library texts and posts the chosen command to target_. A rebuilt taskbar or a work-area
 * change makes reAdd delete the icon and add it again.
 */
#include "frame/SystemTrayIcon.h"

#include <algorithm>

#include "foundation/TrayTexts.h"
#include "os/Dialog.h"
#include "os/Errors.h"
#include "os/Resources.h"
#include "os/Sync.h"
#include "os/WindowResources.h"

namespace tray {

namespace {

// Create refuses a tooltip of this many characters or more, so copyText never has to cut one.
constexpr std::size_t TOOLTIP_LIMIT = 128;
// OnSettingChange compares its flags with this value to decide whether the icon needs adding
// again.
constexpr os::UINT SPI_SETWORKAREA = 47;

// Copies as much of `text` as the array holds with its terminator.
template <std::size_t N>
void copyText(os::WCHAR (&target)[N], const std::wstring& text) {
    // Example: with N = 128, a 200-character text copies 127 characters and puts the terminator at
    // index 127; a 5-character text copies 5 and ends at index 5.
    const std::size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), length, target);
    target[length] = L'\0';
}

}  // namespace

// Stays 0 until registerTaskbarCreatedMessage runs; the message map holds this variable's address.
os::UINT taskbarCreatedMessage = 0;

void registerTaskbarCreatedMessage() { taskbarCreatedMessage = os::RegisterWindowMessageW(L"TaskbarCreated"); }

CSystemTrayIcon::CSystemTrayIcon() { LoadMenuTexts(); }

CSystemTrayIcon::~CSystemTrayIcon() {
    // stopTimer kills only the timers marked running, so timers that never started are skipped.
    for (os::UINT_PTR timer : {TIMER_NEXT_FRAME, TIMER_RESTORE_TOOLTIP, TIMER_END_BALLOON}) stopTimer(timer);
    RemoveIcon();
    if (m_hWnd != nullptr) DestroyWindow();
}

const os::MessageMap* CSystemTrayIcon::GetMessageMap() const {
    static const os::MessageMapEntry entries[] = {
        os::onSettingChange<&CSystemTrayIcon::OnSettingChange>(),
        os::onRegisteredMessage<&CSystemTrayIcon::OnTaskbarCreated>(&taskbarCreatedMessage),
    };
    // Built once, on first use; messages it does not list go to CWnd's map.
    static const os::MessageMap map(CWnd::GetMessageMap(), entries);
    return &map;
}

bool CSystemTrayIcon::Create(os::CWnd* parent, os::UINT callbackMessage, const wchar_t* tooltip, os::HICON icon,
                             os::UINT id, bool hidden, const std::optional<std::wstring>& balloonText,
                             const std::wstring& balloonTitle, os::DWORD balloonKind, os::UINT balloonTimeoutMs) {
    // Checked before any window is made, so an argument Create refuses leaves the object
    // unchanged.
    if (tooltip == nullptr || callbackMessage < os::WM_APP || std::wcslen(tooltip) >= TOOLTIP_LIMIT) return false;
    // The window is made once; a second Create reuses it.
    if (m_hWnd == nullptr && !CreateEx(0, nullptr, L"", os::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr)) return false;

    currentIcon_ = icon;
    tooltip_ = tooltip;
    // Clearing the whole record drops any balloon or state left over from an earlier Create.
    data_ = os::NOTIFYICONDATAW{};
    data_.cbSize = os::NOTIFYICONDATAW_V2_SIZE;
    // Icon messages go to the parent's window when it has one. Only when they come to this window
    // does WindowProc handle them.
    data_.hWnd = parent != nullptr && parent->GetSafeHwnd() != nullptr ? parent->GetSafeHwnd() : m_hWnd;
    data_.uID = id;
    data_.uFlags = os::NIF_MESSAGE | os::NIF_ICON | os::NIF_TIP;
    data_.uCallbackMessage = callbackMessage;
    data_.hIcon = icon;
    copyText(data_.szTip, tooltip_);
    // reAdd adds the icon again with these same flags.
    addFlags_ = data_.uFlags;

    if (balloonText) {
        if (balloonKind > os::NIIF_ERROR) return false;
        setBalloonData(*balloonText, balloonTitle, balloonKind, balloonTimeoutMs);
    }
    hidden_ = hidden;
    // A hidden icon is never sent to the shell here; data_ keeps the hidden state, and later
    // changes only store their fields.
    if (hidden) {
        data_.uFlags = os::NIF_STATE;
        data_.dwState = os::NIS_HIDDEN;
        data_.dwStateMask = os::NIS_HIDDEN;
        return true;
    }
    const bool added = Notify(os::NIM_ADD, NOTIFY_ATTEMPTS);
    // A refused add marks the icon removed, hidden and waiting to be added again.
    removed_ = hidden_ = reinstallPending_ = !added;
    // A balloon given at creation is shown once, not again with every later change.
    if (balloonText) data_.szInfo[0] = L'\0';
    return added;
}

bool CSystemTrayIcon::Notify(os::DWORD message, int attempts) {
    bool done = false;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // Cleared before each try, so a failure is judged by this call's error and not an older
        // one.
        os::SetLastError(0);
        done = os::Shell_NotifyIconW(message, &data_) != 0 || os::GetLastError() == 0;
        if (done) break;
        // No pause after the last try. Example: 10 attempts wait at most 9 × 20 ms = 180 ms.
        if (attempt < attempts) os::Sleep(NOTIFY_RETRY_PAUSE_MS);
    }
    return done;
}

bool CSystemTrayIcon::SetMenuDefault(os::UINT item, bool byPosition) {
    // Setting the same default again succeeds without loading the menu.
    if (item == defaultItem_ && byPosition == defaultByPosition_) return true;
    // The menu is loaded only to check that the resource exists; UniqueMenu frees it when the
    // method returns.
    os::UniqueMenu menu(os::LoadMenuW(os::AfxGetResourceHandle(), os::MAKEINTRESOURCEW(data_.uID)));
    if (!menu) return false;
    defaultItem_ = item;
    defaultByPosition_ = byPosition;
    return true;
}

bool CSystemTrayIcon::SetIcon(os::HICON icon, int attempts) {
    if (icon == currentIcon_) return true;
    data_.uFlags = os::NIF_ICON;
    data_.hIcon = icon;
    if (hidden_) return true;
    currentIcon_ = icon;
    return Notify(os::NIM_MODIFY, attempts);
}

bool CSystemTrayIcon::SetStateIcon(os::HICON icon, int attempts) {
    // While an animation plays, savedIcon_ is set. The new icon replaces the saved one and shows
    // when the animation ends.
    if (savedIcon_ != nullptr) {
        savedIcon_ = icon;
        return true;
    }
    return SetIcon(icon, attempts);
}

bool CSystemTrayIcon::SetTooltip(const wchar_t* text) {
    if (text == nullptr) return false;
    if (savedTooltip_) savedTooltip_ = text;
    return showTooltip(text);
}

bool CSystemTrayIcon::showTooltip(const std::wstring& text) {
    tooltip_ = text;
    // Only the tip flag is set, so NIM_MODIFY leaves the icon and balloon as they are.
    data_.uFlags = os::NIF_TIP;
    copyText(data_.szTip, tooltip_);
    if (hidden_) return true;
    return Notify(os::NIM_MODIFY, NOTIFY_ATTEMPTS);
}

void CSystemTrayIcon::setBalloonData(const std::wstring& text, const std::wstring& title, os::DWORD kind,
                                     os::UINT timeoutMs) {
    // OR-ed in so that, from Create, the balloon goes out with the NIM_ADD flags.
    data_.uFlags |= os::NIF_INFO;
    copyText(data_.szInfo, text);
    copyText(data_.szInfoTitle, title);
    data_.dwInfoFlags = kind;
    data_.uTimeout = timeoutMs;
}

bool CSystemTrayIcon::ShowBalloon(const wchar_t* text, const wchar_t* title, os::DWORD kind, os::UINT timeoutMs) {
    if (text == nullptr || kind > os::NIIF_ERROR) return false;
    setBalloonData(text, title != nullptr ? title : L"", kind, timeoutMs);
    if (hidden_) return true;
    const bool shown = Notify(os::NIM_MODIFY, NOTIFY_ATTEMPTS);
    // An empty text clears the balloon and starts no timer; otherwise EndBalloon runs after
    // timeoutMs.
    if (shown && *text != L'\0') startTimer(TIMER_END_BALLOON, timeoutMs);
    return shown;
}

bool CSystemTrayIcon::HideBalloon() { return ShowBalloon(L"", L"", os::NIIF_NONE, 0); }

void CSystemTrayIcon::EndBalloon() {
    HideBalloon();
    stopTimer(TIMER_END_BALLOON);
}

bool CSystemTrayIcon::RemoveIcon() {
    // Removing the icon cancels any pending add, so reAdd does nothing until the taskbar is
    // rebuilt.
    reinstallPending_ = false;
    if (removed_) return true;
    data_.uFlags = 0;
    // If the delete fails, removed_ stays false and a later call tries again.
    if (Notify(os::NIM_DELETE, NOTIFY_ATTEMPTS)) hidden_ = removed_ = true;
    return removed_;
}

void CSystemTrayIcon::RestoreIcon() {
    // Sends nothing when no animation saved an icon or the saved one is already shown.
    if (savedIcon_ != nullptr && savedIcon_ != currentIcon_) {
        data_.uFlags = os::NIF_ICON;
        data_.hIcon = savedIcon_;
        currentIcon_ = savedIcon_;
        if (!hidden_) Notify(os::NIM_MODIFY, NOTIFY_ATTEMPTS);
    }
    savedIcon_ = nullptr;
}

void CSystemTrayIcon::QueueAnimation(const IconSet& set) {
    animations_.push_back(set);
    // Kept as an atomic copy so the reader thread can read the count without touching the deque.
    animationCount_ = animations_.size();
    startAnimation();
}

void CSystemTrayIcon::LoadMenuTexts() {
    menuTexts_ = {{ID_OPEN_CONTROL_CENTER, MSG_MENU_OPEN_CONTROL_CENTER, {}},
                  {ID_HELP, MSG_MENU_HELP, {}},
                  {ID_STOP_AGENT, MSG_MENU_STOP_PROTECTION, {}},
                  {ID_EXIT, MSG_MENU_EXIT, {}}};
    for (MenuText& item : menuTexts_) {
        bool found = false;
        item.text = loadMessageText(item.messageId, &found);
        // An item whose message is missing keeps the text from the menu resource.
        if (!found) item.text.clear();
    }
}

os::LRESULT CSystemTrayIcon::WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    // The zero check stops message 0 from being taken for the callback before Create has set one.
    if (message == data_.uCallbackMessage && message != 0) {
        if (wParam != data_.uID || target_ == nullptr) return 0;
        return onIconMessage(lParam);
    }
    // Only ids 1 to 3 are the icon's own timers; any other timer goes to CWnd.
    if (message == os::WM_TIMER && wParam >= TIMER_NEXT_FRAME && wParam <= TIMER_END_BALLOON) {
        onTimer(wParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

os::LRESULT CSystemTrayIcon::onIconMessage(os::LPARAM mouseMessage) {
    // The low word of lParam holds the mouse message; every icon message is answered 1.
    switch (os::LOWORD(static_cast<os::DWORD>(mouseMessage))) {
    case os::WM_RBUTTONUP:
        showMenu();
        return 1;
    case os::WM_LBUTTONDBLCLK:
        runDefaultCommand();
        return 1;
    default:
        return 1;
    }
}

void CSystemTrayIcon::showMenu() {
    os::UniqueMenu menu(os::LoadMenuW(os::AfxGetResourceHandle(), os::MAKEINTRESOURCEW(data_.uID)));
    if (!menu) return;
    const os::HMENU popup = os::GetSubMenu(menu.get(), 0);
    if (popup == nullptr) return;
    // Changing an item's text takes its default mark, so the texts come first.
    for (const MenuText& item : menuTexts_) {
        if (!item.text.empty())
            os::ModifyMenuW(popup, item.command, os::MF_BYCOMMAND | os::MF_STRING, item.command, item.text.c_str());
    }
    os::SetMenuDefaultItem(popup, defaultItem_, defaultByPosition_ ? 1 : 0);
    os::POINT cursor{};
    os::GetCursorPos(&cursor);
    // The window is put in the foreground before the menu and sent a WM_NULL after it, so the menu
    // closes when the user clicks elsewhere.
    SetForegroundWindow();
    // The choice goes to the target once the menu is closed and this handler has returned: a command
    // that ends the frame (exit) also ends this icon, which must not be inside its menu then.
    const os::BOOL command = os::TrackPopupMenu(popup, os::TPM_LEFTALIGN | os::TPM_RIGHTBUTTON | os::TPM_RETURNCMD,
                                                cursor.x, cursor.y, 0, target_, nullptr);
    // TPM_RETURNCMD makes TrackPopupMenu return the chosen id (0 when nothing was chosen) instead
    // of sending it.
    if (command != 0) os::PostMessageW(target_, os::WM_COMMAND, static_cast<os::WPARAM>(command), 0);
    PostMessage(os::WM_NULL);
}

void CSystemTrayIcon::runDefaultCommand() {
    os::UINT command = defaultItem_;
    if (defaultByPosition_) {
        os::UniqueMenu menu(os::LoadMenuW(os::AfxGetResourceHandle(), os::MAKEINTRESOURCEW(data_.uID)));
        const os::HMENU popup = menu ? os::GetSubMenu(menu.get(), 0) : nullptr;
        if (popup == nullptr) return;
        // A default given by position is turned into its command id through the first submenu.
        command = os::GetMenuItemID(popup, static_cast<int>(defaultItem_));
    }
    os::SetForegroundWindow(target_);
    os::PostMessageW(target_, os::WM_COMMAND, command, 0);
}

void CSystemTrayIcon::startAnimation() {
    // A running frame timer means the set at the front is already playing.
    if (animations_.empty() || timerRunning_[TIMER_NEXT_FRAME]) return;
    const IconSet& set = animations_.front();
    // A set without icons has nothing to show: it ends as a finished one does.
    if (set.icons.empty()) {
        finishFirstAnimation();
        return;
    }
    // Only the first set saves the icon and tooltip, so sets played back to back still restore the
    // ones from before the first.
    if (savedIcon_ == nullptr) savedIcon_ = currentIcon_;
    if (!savedTooltip_) savedTooltip_ = tooltip_;
    frame_ = 0;
    SetIcon(set.icons[0], 1);
    if (set.tooltip) showTooltip(*set.tooltip);
    stopTimer(TIMER_RESTORE_TOOLTIP);
    // Frame 0 shows at once and each tick shows the next one. Example: three icons show frames 1
    // and 2 on two ticks, and the third tick ends the set.
    startTimer(TIMER_NEXT_FRAME, set.frameIntervalMs);
    if (set.balloonText) {
        stopTimer(TIMER_END_BALLOON);
        ShowBalloon(set.balloonText->c_str(), set.balloonTitle.c_str(), set.balloonKind, set.balloonTimeoutMs);
    }
}

void CSystemTrayIcon::nextFrame() {
    if (animations_.empty()) {
        stopTimer(TIMER_NEXT_FRAME);
        return;
    }
    ++frame_;
    const IconSet& set = animations_.front();
    if (frame_ < set.icons.size()) {
        SetIcon(set.icons[frame_], 1);
        return;
    }
    finishFirstAnimation();
}

void CSystemTrayIcon::finishFirstAnimation() {
    // Read before pop_front, which destroys the set.
    const std::uint32_t restoreDelayMs = animations_.front().restoreDelayMs;
    animations_.pop_front();
    animationCount_ = animations_.size();
    stopTimer(TIMER_NEXT_FRAME);
    // The next set starts straight away; the icon is restored only after the last set.
    if (!animations_.empty()) {
        startAnimation();
        return;
    }
    RestoreIcon();
    startTimer(TIMER_RESTORE_TOOLTIP, restoreDelayMs);
}

void CSystemTrayIcon::onTimer(os::UINT_PTR timerId) {
    switch (timerId) {
    case TIMER_NEXT_FRAME:
        nextFrame();
        break;
    case TIMER_RESTORE_TOOLTIP:
        if (savedTooltip_) {
            const std::wstring saved = *savedTooltip_;
            savedTooltip_.reset();
            showTooltip(saved);
        }
        // The tooltip timer fires once: it is stopped after its first tick.
        stopTimer(TIMER_RESTORE_TOOLTIP);
        break;
    case TIMER_END_BALLOON:
        EndBalloon();
        break;
    default:
        break;
    }
}

void CSystemTrayIcon::startTimer(os::UINT_PTR timerId, os::UINT periodMs) {
    if (m_hWnd == nullptr) return;
    // timerRunning_ has four slots so the ids 1 to 3 index it directly.
    timerRunning_[timerId] = SetTimer(timerId, periodMs) != 0;
}

void CSystemTrayIcon::stopTimer(os::UINT_PTR timerId) {
    if (!timerRunning_[timerId]) return;
    if (m_hWnd != nullptr) KillTimer(timerId);
    timerRunning_[timerId] = false;
}

void CSystemTrayIcon::reAdd() {
    // Re-adds only a visible icon that is marked to be added again.
    if (!reinstallPending_ || hidden_) return;
    data_.uFlags = 0;
    // The old entry is deleted first; its result is ignored, because the shell may not have the
    // icon.
    Notify(os::NIM_DELETE, NOTIFY_ATTEMPTS);
    data_.uFlags = addFlags_;
    data_.hIcon = currentIcon_;
    copyText(data_.szTip, tooltip_);
    const bool added = Notify(os::NIM_ADD, NOTIFY_ATTEMPTS);
    // A failed add keeps the icon marked hidden and waiting to be added again.
    hidden_ = reinstallPending_ = !added;
}

os::LRESULT CSystemTrayIcon::OnTaskbarCreated(os::WPARAM, os::LPARAM) {
    reinstallPending_ = true;
    reAdd();
    return 0;
}

void CSystemTrayIcon::OnSettingChange(os::UINT flags, os::LPCWSTR section) {
    CWnd::OnSettingChange(flags, section);
    // A work-area change marks a visible icon to be added again.
    if (flags == SPI_SETWORKAREA) reinstallPending_ = !hidden_;
    reAdd();
}

}  // namespace tray
