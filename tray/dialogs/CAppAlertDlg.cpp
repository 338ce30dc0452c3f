/*
 * The constructor keeps the application and the template id, and Open makes the window from that
 * template. The message map chains the shared alert map onto CDHtmlDialog's, and DDX_InnerText
 * writes a copy of the text only while the page is filled.
 */
#include "dialogs/CAppAlertDlg.h"

#include "dialogs/AlertMessageMap.h"

namespace tray {

CAppAlertDlg::CAppAlertDlg(CTrayApp& app, os::UINT templateId, os::UINT pageId, os::UINT titleMsgId)
    : CHarbinalDlg(templateId, pageId, nullptr, titleMsgId, true, true), app(app), templateId_(templateId) {}

bool CAppAlertDlg::Open(os::CWnd* parent) { return OpenWindow(templateId_, parent, os::SW_SHOW); }

const os::MessageMap* CAppAlertDlg::GetMessageMap() const {
    return simpleAlertMessageMap(CDHtmlDialog::GetMessageMap());
}

void CAppAlertDlg::DDX_InnerText(os::CDataExchange* exchange, const wchar_t* id, const std::wstring& text) {
    if (exchange->m_bSaveAndValidate) return;
    std::wstring value = text;
    DDX_DHtml_ElementInnerText(exchange, id, value);
}

}  // namespace tray
