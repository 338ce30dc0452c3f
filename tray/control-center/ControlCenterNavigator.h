#pragma once
// How the navigation links of every dialog reach the control centre's tabs: the control centre
// implements this with its tab handlers and registers itself while it lives, so the dialog base
// needs nothing else of it. Used on the user-interface thread only.
#include "os/HtmlDialog.h"

namespace tray {

class ControlCenterNavigator {
public:
    // The tab handlers, each as if that tab had been clicked; S_OK.
    virtual os::HRESULT OnTabStatusClick(os::IHTMLElement* element) = 0;
    virtual os::HRESULT OnTabQuarantinedClick(os::IHTMLElement* element) = 0;
    virtual os::HRESULT OnTabAllowedClick(os::IHTMLElement* element) = 0;
    virtual os::HRESULT OnTabMonitoredClick(os::IHTMLElement* element) = 0;
    virtual os::HRESULT OnTabActivityClick(os::IHTMLElement* element) = 0;
    virtual os::HRESULT OnTabOptionsClick(os::IHTMLElement* element) = 0;

protected:
    ~ControlCenterNavigator() = default;
};

// The control centre registers itself when it is made...
void registerControlCenterNavigator(ControlCenterNavigator* navigator);
// ...and lets go when it goes; a navigator that is no longer the registered one changes nothing.
void unregisterControlCenterNavigator(ControlCenterNavigator* navigator);
// The live control centre's tabs; null when there is none.
ControlCenterNavigator* controlCenterNavigator();

}  // namespace tray
