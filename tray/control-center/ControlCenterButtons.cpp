/*
 * Lists the image buttons each of the six control-centre pages shows and hands a page's array to
 * its caller by page number through controlCenterButtons. Each row holds two images, a name
 * matching one of the dialog's On…Click handlers (TabStatus, Destroy, …), a tooltip id, a true
 * flag, RESETS or KEEPS, and an element id. That id is the page's prefix, then "_tab_", then the
 * name in lower case with underscores: "AddAllowed" on the allowed page gives
 * "allowed_tab_add_allowed". The shown page's own tab has an empty second image. On the pages of a
 * group, that group's button is named TabCurrent and also has an empty second image.
 */
#include "control-center/ControlCenterButtons.h"

#include "control-center/CControlCenterDlg.h"

namespace tray {

namespace {

// Tooltips of the tabs and commands.
constexpr std::uint32_t TIP_STATUS = 0x700CE;
// TIP_ADVANCED and TIP_SETTINGS label the two group buttons: TIP_SETTINGS is on TabOptions or
// TabCurrent, TIP_ADVANCED on TabMonitored or TabCurrent. TIP_OPTIONS labels TabOptions only
// inside the settings group's own row of tabs.
constexpr std::uint32_t TIP_ADVANCED = 0x700CF;
constexpr std::uint32_t TIP_SETTINGS = 0x700D0;
constexpr std::uint32_t TIP_OPTIONS = 0x70155;
constexpr std::uint32_t TIP_QUARANTINED = 0x700D1;
constexpr std::uint32_t TIP_ALLOWED = 0x700D2;
constexpr std::uint32_t TIP_MONITORED = 0x700D3;
constexpr std::uint32_t TIP_ACTIVITY = 0x7014D;
constexpr std::uint32_t TIP_DESTROY = 0x700DD;
constexpr std::uint32_t TIP_RESTORE = 0x700DE;
constexpr std::uint32_t TIP_ADD_ALLOWED = 0x70053;
constexpr std::uint32_t TIP_DELETE_ALLOWED = 0x700D7;
constexpr std::uint32_t TIP_DELETE_ALL_ALLOWED = 0x700D8;
constexpr std::uint32_t TIP_REFRESH_ALLOWED = 0x7015B;
constexpr std::uint32_t TIP_STOP = 0x700DA;
constexpr std::uint32_t TIP_QUARANTINE = 0x700DB;
constexpr std::uint32_t TIP_ALLOW = 0x700DC;
constexpr std::uint32_t TIP_REFRESH_MONITORED = 0x7015C;
constexpr std::uint32_t TIP_DELETE_ALL_ACTIVITY = 0x70158;
constexpr std::uint32_t TIP_SAVE = 0x700D5;

// RESETS marks the commands that change a list's items (destroy, restore, add, delete, delete all,
// stop, quarantine, allow, clear activity); the tabs, both refresh buttons and SaveSettings are
// KEEPS.
constexpr bool RESETS = true;
constexpr bool KEEPS = false;

// The status page has no group of its own, so it has no TabCurrent and no commands: its own tab,
// then the settings group's button opening TabOptions and the advanced group's opening
// TabMonitored.
const ButtonTableRow STATUS_BUTTONS[] = {
    {L"nav_status.png", L"", L"TabStatus", TIP_STATUS, true, KEEPS, L"status_tab_tab_status"},
    {L"nav_settings_f2.png", L"nav_settings_f3.png", L"TabOptions", TIP_SETTINGS, true, KEEPS, L"status_tab_tab_options"},
    {L"nav_advanced_f2.png", L"nav_advanced_f3.png", L"TabMonitored", TIP_ADVANCED, true, KEEPS,
     L"status_tab_tab_monitored"},
};

// The quarantined, allowed and options pages form the settings group and share the same six tabs
// in the same order: status, the group's TabCurrent, the advanced group's TabMonitored, then
// options, quarantined and allowed, with the shown one drawn in its current form.
const ButtonTableRow QUARANTINED_BUTTONS[] = {
    {L"nav_status_f2.png", L"nav_status_f3.png", L"TabStatus", TIP_STATUS, true, KEEPS, L"quarantined_tab_tab_status"},
    {L"nav_settings.png", L"", L"TabCurrent", TIP_SETTINGS, true, KEEPS, L"quarantined_tab_tab_current"},
    {L"nav_advanced_f2.png", L"nav_advanced_f3.png", L"TabMonitored", TIP_ADVANCED, true, KEEPS,
     L"quarantined_tab_tab_monitored"},
    {L"adv_options.png", L"adv_options_f2.png", L"TabOptions", TIP_OPTIONS, true, KEEPS, L"quarantined_tab_tab_options"},
    {L"adv_quarantined_f2.png", L"", L"TabQuarantined", TIP_QUARANTINED, true, KEEPS, L"quarantined_tab_tab_quarantined"},
    {L"adv_allowed.png", L"adv_allowed_f2.png", L"TabAllowed", TIP_ALLOWED, true, KEEPS, L"quarantined_tab_tab_allowed"},
    {L"b_del_perm.png", L"b_del_perm_f2.png", L"Destroy", TIP_DESTROY, true, RESETS, L"quarantined_tab_destroy"},
    {L"b_restore.png", L"b_restore_f2.png", L"Restore", TIP_RESTORE, true, RESETS, L"quarantined_tab_restore"},
};

// Only the refresh command here is KEEPS; add, delete and delete all change the allowed list.
const ButtonTableRow ALLOWED_BUTTONS[] = {
    {L"nav_status_f2.png", L"nav_status_f3.png", L"TabStatus", TIP_STATUS, true, KEEPS, L"allowed_tab_tab_status"},
    {L"nav_settings.png", L"", L"TabCurrent", TIP_SETTINGS, true, KEEPS, L"allowed_tab_tab_current"},
    {L"nav_advanced_f2.png", L"nav_advanced_f3.png", L"TabMonitored", TIP_ADVANCED, true, KEEPS,
     L"allowed_tab_tab_monitored"},
    {L"adv_options.png", L"adv_options_f2.png", L"TabOptions", TIP_OPTIONS, true, KEEPS, L"allowed_tab_tab_options"},
    {L"adv_quarantined.png", L"adv_quarantined_f2.png", L"TabQuarantined", TIP_QUARANTINED, true, KEEPS,
     L"allowed_tab_tab_quarantined"},
    {L"adv_allowed_f2.png", L"", L"TabAllowed", TIP_ALLOWED, true, KEEPS, L"allowed_tab_tab_allowed"},
    {L"b_add.png", L"b_add_f2.png", L"AddAllowed", TIP_ADD_ALLOWED, true, RESETS, L"allowed_tab_add_allowed"},
    {L"b_remove_list.png", L"b_remove_list_f2.png", L"DeleteAllowed", TIP_DELETE_ALLOWED, true, RESETS,
     L"allowed_tab_delete_allowed"},
    {L"b_remove_all.png", L"b_remove_all_f2.png", L"DeleteAllAllowed", TIP_DELETE_ALL_ALLOWED, true, RESETS,
     L"allowed_tab_delete_all_allowed"},
    {L"b_refresh.png", L"b_refresh_f2.png", L"TabAllowedRefresh", TIP_REFRESH_ALLOWED, true, KEEPS,
     L"allowed_tab_tab_allowed_refresh"},
};

// The monitored and activity pages form the advanced group; from here the settings group's button
// goes to TabOptions with TIP_SETTINGS, and the group's own pages use TIP_MONITORED and
// TIP_ACTIVITY.
const ButtonTableRow MONITORED_BUTTONS[] = {
    {L"nav_status_f2.png", L"nav_status_f3.png", L"TabStatus", TIP_STATUS, true, KEEPS, L"monitored_tab_tab_status"},
    {L"nav_settings_f2.png", L"nav_settings_f3.png", L"TabOptions", TIP_SETTINGS, true, KEEPS,
     L"monitored_tab_tab_options"},
    {L"nav_advanced.png", L"", L"TabCurrent", TIP_ADVANCED, true, KEEPS, L"monitored_tab_tab_current"},
    {L"adv_monitored_f2.png", L"", L"TabMonitored", TIP_MONITORED, true, KEEPS, L"monitored_tab_tab_monitored"},
    {L"adv_activity.png", L"adv_activity_f2.png", L"TabActivity", TIP_ACTIVITY, true, KEEPS, L"monitored_tab_tab_activity"},
    {L"b_stop_process.png", L"b_stop_process_f2.png", L"Stop", TIP_STOP, true, RESETS, L"monitored_tab_stop"},
    {L"b_quarantine.png", L"b_quarantine_f2.png", L"Quarantine", TIP_QUARANTINE, true, RESETS, L"monitored_tab_quarantine"},
    {L"b_allow.png", L"b_allow_f2.png", L"Allow", TIP_ALLOW, true, RESETS, L"monitored_tab_allow"},
    {L"b_refresh.png", L"b_refresh_f2.png", L"TabMonitoredRefresh", TIP_REFRESH_MONITORED, true, KEEPS,
     L"monitored_tab_tab_monitored_refresh"},
};

// The page's only command clears the whole activity list, so no row needs to be ticked for it.
const ButtonTableRow ACTIVITY_BUTTONS[] = {
    {L"nav_status_f2.png", L"nav_status_f3.png", L"TabStatus", TIP_STATUS, true, KEEPS, L"activity_tab_tab_status"},
    {L"nav_settings_f2.png", L"nav_settings_f3.png", L"TabOptions", TIP_SETTINGS, true, KEEPS, L"activity_tab_tab_options"},
    {L"nav_advanced.png", L"", L"TabCurrent", TIP_ADVANCED, true, KEEPS, L"activity_tab_tab_current"},
    {L"adv_monitored.png", L"adv_monitored_f2.png", L"TabMonitored", TIP_MONITORED, true, KEEPS,
     L"activity_tab_tab_monitored"},
    {L"adv_activity_f2.png", L"", L"TabActivity", TIP_ACTIVITY, true, KEEPS, L"activity_tab_tab_activity"},
    {L"b_remove_all.png", L"b_remove_all_f2.png", L"DeleteAllActivity", TIP_DELETE_ALL_ACTIVITY, true, RESETS,
     L"activity_tab_delete_all_activity"},
};

// The options page's element ids use the prefix "settings_tab", not its page name; its save
// command is KEEPS, unlike the list commands.
const ButtonTableRow OPTIONS_BUTTONS[] = {
    {L"nav_status_f2.png", L"nav_status_f3.png", L"TabStatus", TIP_STATUS, true, KEEPS, L"settings_tab_tab_status"},
    {L"nav_settings.png", L"", L"TabCurrent", TIP_SETTINGS, true, KEEPS, L"settings_tab_tab_current"},
    {L"nav_advanced_f2.png", L"nav_advanced_f3.png", L"TabMonitored", TIP_ADVANCED, true, KEEPS,
     L"settings_tab_tab_monitored"},
    {L"adv_options_f2.png", L"", L"TabOptions", TIP_OPTIONS, true, KEEPS, L"settings_tab_tab_options"},
    {L"adv_quarantined.png", L"adv_quarantined_f2.png", L"TabQuarantined", TIP_QUARANTINED, true, KEEPS,
     L"settings_tab_tab_quarantined"},
    {L"adv_allowed.png", L"adv_allowed_f2.png", L"TabAllowed", TIP_ALLOWED, true, KEEPS, L"settings_tab_tab_allowed"},
    {L"b_save.png", L"b_save_f2.png", L"SaveSettings", TIP_SAVE, true, KEEPS, L"settings_tab_save_settings"},
};

// The count comes from the array's own length, so adding a row needs no other change:
// STATUS_BUTTONS gives 3, MONITORED_BUTTONS 9.
template <std::size_t N>
ButtonTable tableOf(const ButtonTableRow (&rows)[N]) {
    return {rows, static_cast<os::UINT>(N)};
}

}  // namespace

// The cases follow the ControlCenterPage values, where options is 4 and activity 5; any other
// number, such as -1 or 6, gets a null table with count 0, so a caller looping over count draws
// nothing.
ButtonTable controlCenterButtons(int page) {
    switch (page) {
    case PAGE_STATUS_VIEW: return tableOf(STATUS_BUTTONS);
    case PAGE_QUARANTINED_VIEW: return tableOf(QUARANTINED_BUTTONS);
    case PAGE_ALLOWED_VIEW: return tableOf(ALLOWED_BUTTONS);
    case PAGE_MONITORED_VIEW: return tableOf(MONITORED_BUTTONS);
    case PAGE_ACTIVITY_VIEW: return tableOf(ACTIVITY_BUTTONS);
    case PAGE_OPTIONS_VIEW: return tableOf(OPTIONS_BUTTONS);
    default: return {nullptr, 0};
    }
}

}  // namespace tray
