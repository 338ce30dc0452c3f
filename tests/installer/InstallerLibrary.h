#pragma once
// libInstaller.so as the product's setup uses it: loaded into the process, its export `installer`
// called with a command line. The test reads the result and what it wrote to the standard output.
#include <string>
#include <vector>

namespace installertest {

struct InstallerRun {
    int result;
    std::string output;
};

// Calls installer with argv[0] "setup" and `arguments` (a null entry passes a null pointer).
InstallerRun runInstaller(const std::vector<const wchar_t*>& arguments);

// The usage text the installer writes after every refused command line.
extern const std::string USAGE;

}  // namespace installertest
