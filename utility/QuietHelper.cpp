// QuietHelper: runs the command utility's commands for a starter that shows no console. It is a
// windowed program that never opens a window: its application hands its command line to the
// utility and starts no main window, so the framework leaves its message loop at once. Its exit
// code is always 0; what happened is on its standard output, when the starter gave it one.
#include <string>
#include <vector>

#include "Utility.h"
#include "os/WinApp.h"

namespace {

class CQuietHelperApp : public os::CWinApp {
public:
    os::BOOL InitInstance() override {
        std::vector<std::wstring> arguments = GetArguments();
        std::vector<wchar_t*> vector;
        for (std::wstring& argument : arguments) vector.push_back(argument.data());
        vector.push_back(nullptr);
        utility(static_cast<int>(arguments.size()), vector.data());  // its result is not the program's
        return os::TRUE;
    }
};

CQuietHelperApp theApp;

}  // namespace

int main(int argc, char** argv) {
    os::AfxWinMain(argc, argv);
    return 0;
}
