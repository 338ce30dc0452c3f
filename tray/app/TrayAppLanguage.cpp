// The language change while the program runs (TrayApp.h).
#include <string>

#include "frame/FrameMessages.h"
#include "frame/HiddenFrame.h"
#include "app/TrayApp.h"
#include "UI/ReportableEvents.h"

namespace tray {

bool CTrayApp::ChangeLanguage(const std::wstring& code) {
    helpFile.pick(code);
    skinLibrary.pick(code);
    messageLibrary.pick(code);
    // A library that cannot be loaded has told the person; the texts in use stay.
    LoadMessagesDll();
    RegisterLanguageLabels(messageLibrary);
    auto* frame = dynamic_cast<CHiddenFrame*>(m_pMainWnd);
    {
        // The reader reads the configuration and the frame's templates under this lock, shared.
        ExclusiveHold configuration(configurationLock);
        if (configuration) {
            vq::ReportableEvents::reload(code);
            if (frame != nullptr) frame->ReloadEventLogTemplates();
            LoadUiEventLogs();
        }
    }
    if (frame != nullptr) {
        postToFrame(frame->GetSafeHwnd(), WM_LANGUAGE_CHANGED);
        frame->RefreshTrayTexts();
    }
    return true;
}

}  // namespace tray
