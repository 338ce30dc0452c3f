#pragma once
// The save-your-work prompt shown before a removal, so that open documents can be saved first. Its
// one action, Continue (also Enter, Esc and Alt+F4), sends the remove decision; its check box turns
// the prompt off for later detections.
#include <memory>
#include <string>

#include "dialogs/CHarbinalDlg.h"
#include "queues/DetectedThreat.h"

namespace tray {

class CSaveYourWorkDlg : public CHarbinalDlg {
    DECLARE_DYNCREATE(CSaveYourWorkDlg)

public:
    static constexpr os::UINT TEMPLATE_ID = 107;
    static constexpr os::UINT PAGE_ID = 126;

    // As its run-time class makes it: without a detection and without a parent.
    CSaveYourWorkDlg();
    // The prompt owns the detection whose removal waits.
    CSaveYourWorkDlg(std::unique_ptr<DetectedThreat> threat, os::CWnd* parent);
    // Deletes the detection and clears the detection slot while it points here.
    ~CSaveYourWorkDlg() override;

    // Saving also stores the check box's choice as ShowSaveYourDocuments when it changed it.
    void FillPage(os::CDataExchange* exchange) override;
    int GetDialogWidth() override { return 360; }
    int GetDialogHeight() override { return 200; }
    os::HRESULT OnLinkActivated(std::wstring name) override;
    os::HRESULT OnDefaultAction() override { return OnContinue(); }
    os::HRESULT OnCancelAction() override { return OnContinue(); }

    // Saves the check box, sends decision 9 and closes.
    os::HRESULT OnContinue(os::IHTMLElement* element = nullptr);

    // The "dont_show" check box.
    int dontShow = 0;
    std::unique_ptr<DetectedThreat> threat;
    // The sample-submission choice the threat-detected alert hands over.
    int submitSample = 0;

protected:
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;
    const os::MessageMap* GetMessageMap() const override;
};

}  // namespace tray
