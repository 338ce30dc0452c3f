/*
 * Sets openControlCenter for any argument that is not empty, flag or not, then lets the base class
 * parse it as usual.
 */
#include "app/TrayCommandLine.h"

namespace tray {

CTrayCommandLine::~CTrayCommandLine() = default;

void CTrayCommandLine::ParseParam(os::LPCWSTR parameter, os::BOOL isFlag, os::BOOL isLast) {
    if (parameter != nullptr && *parameter != L'\0') openControlCenter = true;
    CCommandLineInfo::ParseParam(parameter, isFlag, isLast);
}

}  // namespace tray
