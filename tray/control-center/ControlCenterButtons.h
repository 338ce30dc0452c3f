#pragma once
// The image buttons of each control-centre page: the tabs, with the page's own group and tab drawn
// in their current form, and the page's commands.
#include "dialogs/CHarbinalDlg.h"

namespace tray {

struct ButtonTable {
    const ButtonTableRow* rows;
    os::UINT count;
};

// The page's table; none for a page that does not exist.
ButtonTable controlCenterButtons(int page);

}  // namespace tray
