// QuietHelper: runs the command utility's commands for a starter that shows no console. Its exit
// code is always 0; what happened is on its standard output, when the starter gave it one.
#include <string>
#include <vector>

#include "Utility.h"
#include "os/Text.h"

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(os::utf8ToWide(argv[i]));
    std::vector<wchar_t*> vector;
    for (std::wstring& argument : arguments) vector.push_back(argument.data());
    vector.push_back(nullptr);
    utility(argc, vector.data());
    return 0;
}
