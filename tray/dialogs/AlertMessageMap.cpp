/*
 * Builds the shared alert message map once per process; its base is the map passed on the first
 * call, and later arguments are not read.
 */
#include "dialogs/AlertMessageMap.h"

#include "dialogs/CHarbinalDlg.h"

namespace tray {

const os::MessageMap* simpleAlertMessageMap(const os::MessageMap* htmlDialogMap) {
    static const os::MessageMapEntry entries[] = {
        os::onClose<&CHarbinalDlg::OnClose>(),
        os::onActivate<&CHarbinalDlg::OnActivate>(),
    };
    static const os::MessageMap map(htmlDialogMap, entries);
    return &map;
}

}  // namespace tray
