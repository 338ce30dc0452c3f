#pragma once
// The tray program's icon in the notification area: added, changed and removed with retries, its
// tooltip and balloons, the popup menu on a right click and the menu's default command on a double
// click, the animations queued for reportable events, and the icon put back when the taskbar is
// made anew. The hidden frame owns one and is the window the menu's commands go to.
#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "queues/IconSet.h"
#include "os/Shell.h"
#include "os/Wnd.h"

namespace tray {

// The commands of the icon's menu. Every item's text comes from the message library, so that the
// menu speaks the language the person chose, as every other text of the program does.
constexpr os::UINT ID_OPEN_CONTROL_CENTER = 32774;
constexpr os::UINT ID_HELP = 32773;
constexpr os::UINT ID_STOP_AGENT = 32778;
constexpr os::UINT ID_EXIT = 32772;
constexpr std::uint32_t MSG_MENU_OPEN_CONTROL_CENTER = 0x70145;
constexpr std::uint32_t MSG_MENU_HELP = 0x70146;
constexpr std::uint32_t MSG_MENU_STOP_PROTECTION = 0x70180;
constexpr std::uint32_t MSG_MENU_EXIT = 0x70181;

// The notification area's own attempts: a busy shell gets ten tries 20 ms apart.
constexpr int NOTIFY_ATTEMPTS = 10;
constexpr os::DWORD NOTIFY_RETRY_PAUSE_MS = 20;

// The shell's "TaskbarCreated" message, registered once by the program at its start.
extern os::UINT taskbarCreatedMessage;
void registerTaskbarCreatedMessage();

class CSystemTrayIcon : public os::CWnd {
public:
    // The three timers of the icon's window.
    static constexpr os::UINT_PTR TIMER_NEXT_FRAME = 1;
    static constexpr os::UINT_PTR TIMER_RESTORE_TOOLTIP = 2;
    static constexpr os::UINT_PTR TIMER_END_BALLOON = 3;

    CSystemTrayIcon();
    ~CSystemTrayIcon() override;

    // Makes the icon's own window and adds the icon (unless `hidden`). False for a missing tooltip
    // or one longer than 127 characters, a callback message below WM_APP, a balloon of an unknown
    // kind, a window that cannot be made, or an add the notification area refused.
    bool Create(os::CWnd* parent, os::UINT callbackMessage, const wchar_t* tooltip, os::HICON icon, os::UINT id,
                bool hidden, const std::optional<std::wstring>& balloonText = std::nullopt,
                const std::wstring& balloonTitle = std::wstring(), os::DWORD balloonKind = os::NIIF_NONE,
                os::UINT balloonTimeoutMs = 0);

    void SetTargetWindow(os::HWND window) { target_ = window; }
    // The item a double click runs; false when the icon's menu cannot be loaded.
    bool SetMenuDefault(os::UINT item, bool byPosition);
    bool SetIcon(os::HICON icon, int attempts);
    // The icon that tells the agent's state. While an animation plays it is the one the animation
    // gives back when it ends; otherwise it shows at once.
    bool SetStateIcon(os::HICON icon, int attempts);
    // False for no text. Also the tooltip an animation gives back when its time is up, so a newer
    // text is never replaced by the one from before the animation.
    bool SetTooltip(const wchar_t* text);
    // False for no text or a kind beyond NIIF_ERROR; an empty text clears the balloon.
    bool ShowBalloon(const wchar_t* text, const wchar_t* title, os::DWORD kind, os::UINT timeoutMs);
    bool HideBalloon();
    // Takes the balloon away before its time-out, as the time-out would: a balloon that told of
    // something now over must not stay up.
    void EndBalloon();
    // True once the icon is out of the notification area.
    bool RemoveIcon();
    // Shows again the icon an animation replaced.
    void RestoreIcon();
    // Plays a copy of the set after those already waiting.
    void QueueAnimation(const IconSet& set);
    void LoadMenuTexts();

    bool isHidden() const { return hidden_; }
    os::HICON currentIcon() const { return currentIcon_; }
    const std::wstring& tooltip() const { return tooltip_; }
    // The sets waiting or playing; read also by the reader thread, which limits the sets it queues.
    std::size_t queuedAnimations() const { return animationCount_; }

    os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override;

protected:
    const os::MessageMap* GetMessageMap() const override;

private:
    // Shell_NotifyIconW up to `attempts` times; a failure that leaves the last error 0 counts as
    // done, as the shell then was only too busy to answer.
    bool Notify(os::DWORD message, int attempts);
    void setBalloonData(const std::wstring& text, const std::wstring& title, os::DWORD kind, os::UINT timeoutMs);
    os::LRESULT onIconMessage(os::LPARAM mouseMessage);
    void showMenu();
    void runDefaultCommand();
    void startAnimation();
    void nextFrame();
    void finishFirstAnimation();
    void onTimer(os::UINT_PTR timerId);
    void startTimer(os::UINT_PTR timerId, os::UINT periodMs);
    void stopTimer(os::UINT_PTR timerId);
    void reAdd();
    os::LRESULT OnTaskbarCreated(os::WPARAM, os::LPARAM);
    void OnSettingChange(os::UINT flags, os::LPCWSTR section);

    os::NOTIFYICONDATAW data_{};
    std::wstring tooltip_;
    bool hidden_ = true;
    bool removed_ = true;
    bool reinstallPending_ = false;
    os::UINT addFlags_ = 0;
    os::HICON currentIcon_ = nullptr;
    // What an animation replaced, to be shown again at its end.
    os::HICON savedIcon_ = nullptr;
    std::optional<std::wstring> savedTooltip_;
    bool showTooltip(const std::wstring& text);
    os::HWND target_ = nullptr;
    os::UINT defaultItem_ = 0;
    bool defaultByPosition_ = true;
    // Each menu command with its text in the current language (empty: the menu resource's own).
    struct MenuText {
        os::UINT command;
        std::uint32_t messageId;
        std::wstring text;
    };
    std::vector<MenuText> menuTexts_;
    std::deque<IconSet> animations_;
    std::atomic<std::size_t> animationCount_{0};
    std::size_t frame_ = 0;
    bool timerRunning_[4] = {false, false, false, false};
};

}  // namespace tray
