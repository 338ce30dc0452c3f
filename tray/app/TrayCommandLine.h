#pragma once
// The tray program's command line: any argument asks to open the control centre.
#include "os/WinApp.h"

namespace tray {

class CTrayCommandLine : public os::CCommandLineInfo {
public:
    ~CTrayCommandLine() override;
    void ParseParam(os::LPCWSTR parameter, os::BOOL isFlag, os::BOOL isLast) override;

    bool openControlCenter = false;
};

}  // namespace tray
