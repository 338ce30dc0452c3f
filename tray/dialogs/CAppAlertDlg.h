#pragma once
// An alert of the tray program that works with the application object: the restoration and update
// alerts. It binds the message map the simple alerts share (WM_CLOSE runs the default processing
// and then deletes the object; WM_ACTIVATE goes to the base), knows its template, so its opener
// only names the parent, and writes the page's texts only while the page is being filled.
#include <string>

#include "dialogs/CHarbinalDlg.h"

namespace tray {

class CTrayApp;

class CAppAlertDlg : public CHarbinalDlg {
public:
    CAppAlertDlg(CTrayApp& app, os::UINT templateId, os::UINT pageId, os::UINT titleMsgId);

    // Makes the window from the alert's template under `parent` and shows it activated; false, with
    // the object deleted (its slot cleared by its destructor), when the window cannot be made.
    bool Open(os::CWnd* parent);

protected:
    const os::MessageMap* GetMessageMap() const override;
    // `text` as the element's inner text while the page is filled; nothing when the exchange saves.
    void DDX_InnerText(os::CDataExchange* exchange, const wchar_t* id, const std::wstring& text);

    CTrayApp& app;

private:
    const os::UINT templateId_;
};

}  // namespace tray
