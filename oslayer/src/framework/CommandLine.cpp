// The command line handed to the application's command-line object, one argument at a time.
#include <cstddef>

#include "os/WinApp.h"

namespace os {

CCommandLineInfo::~CCommandLineInfo() = default;

void CCommandLineInfo::ParseParam(LPCWSTR, BOOL, BOOL) {}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    for (std::size_t i = 1; i < arguments_.size(); ++i) {
        const std::wstring& argument = arguments_[i];
        const bool isFlag = !argument.empty() && (argument[0] == L'-' || argument[0] == L'/');
        info.ParseParam(argument.c_str() + (isFlag ? 1 : 0), isFlag ? TRUE : FALSE,
                        i + 1 == arguments_.size() ? TRUE : FALSE);
    }
}

}  // namespace os
