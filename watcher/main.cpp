// KWZTPNWatcher: the privileged helper of the tray program (source/ServiceHost.h).
#include <string>
#include <vector>

#include "ServiceHost.h"
#include "os/Text.h"

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(os::utf8ToWide(argv[i]));
    return watcher::runWatcher(arguments);
}
