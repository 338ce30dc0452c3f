#pragma once
// The window framework's application: the one object of a program that runs its start-up
// (InitInstance), its message loop (Run) and its shut-down (ExitInstance), and the program's entry
// that drives it.
#include <string>
#include <vector>

#include "os/WinThread.h"

namespace os {

// What the program's command line asks for. The framework hands each argument to ParseParam;
// the framework's own switches (documents, DDE, automation) mean nothing here, so the base class
// takes none: a program derives and keeps what it needs.
class CCommandLineInfo {
public:
    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo();
    // `parameter` is the argument without a leading "-" or "/", in which case `isFlag` is TRUE;
    // `isLast` is TRUE for the last argument.
    virtual void ParseParam(LPCWSTR parameter, BOOL isFlag, BOOL isLast);
};

class CWinApp : public CWinThread {
public:
    // Becomes the process's application object (AfxGetApp); there is one at a time (a second one
    // throws std::logic_error).
    CWinApp();
    ~CWinApp() override;

    // TRUE lets the program run its message loop; FALSE ends it (ExitInstance, then the exit).
    BOOL InitInstance() override;
    // The message loop; a program without a main window leaves it at once.
    int Run() override;

    // Hands every argument of the command line (after the program's path) to `info.ParseParam`.
    void ParseCommandLine(CCommandLineInfo& info);
    // The command line as the C runtime parsed it (its __wargv): the program's path, then each
    // argument.
    const std::vector<std::wstring>& GetArguments() const { return arguments_; }

private:
    friend int AfxWinMain(int argc, char** argv);
    std::vector<std::wstring> arguments_;
};

// The application object of the process; null while there is none.
CWinApp* AfxGetApp();

// The program's entry, as the framework's WinMain: the application object takes the command line
// (`argv` as the host gives it, UTF-8) and runs InitInstance; when that fails the main window, if
// any, is destroyed and ExitInstance's result is returned; otherwise Run's. -1 without an
// application object. A program's main returns its result.
int AfxWinMain(int argc, char** argv);

}  // namespace os
