/*
 * Loads libInstaller.so into the test process and calls its installer export as a setup program
 * would, returning the export's result together with everything it wrote to standard output.
 * installerEntry resolves the export once and caches it for every later call, runInstaller builds
 * a C-style argv around that call, and USAGE is the text tests compare output against.
 */
#include "InstallerLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

#include "support/StandardOutput.h"

namespace installertest {

namespace {

using InstallerEntry = int (*)(int, wchar_t**);

InstallerEntry installerEntry() {
    // The function-local static runs the loader once; if it throws, the static stays uninitialised
    // and the next call tries again. The library handle is not kept or closed, so the pointer
    // stays valid for the process.
    static InstallerEntry entry = [] {
        // RTLD_NOW resolves the library's symbols at load, so a missing one fails here with
        // dlerror's text rather than during a test.
        void* library = ::dlopen(INSTALLER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) throw std::runtime_error(::dlerror());
        auto found = reinterpret_cast<InstallerEntry>(::dlsym(library, "installer"));
        if (found == nullptr) throw std::runtime_error("libInstaller.so exports no plain \"installer\"");
        return found;
    }();
    return entry;
}

}  // namespace

const std::string USAGE =
    "\r\nUsage Examples:\r\n"
    "1.Installer <install|upgrade> <path to service binary> <target> <0-no start| 1-start> <NamePrefix> "
    "[Parameters]\r\n"
    "2.Installer <uninstall|start|stop> <target> <NamePrefix>\r\n"
    "Where:\r\n"
    " Target: 0-TPNDriver 1-TPNFilter 2-TPNAgent 3-TestFramework 4-TPNWatcher 5-TPNShim 6-TPNErHr (32 bit OS's "
    "only)\r\n"
    " A dependency on target service will be added automatically. To change this you must modify the code.\n"
    "  Driver services do not require a parameter. But the agent service does. Which is the full name of the\n"
    "  Agent service. The agent service name always follows the form prefix+TPNAgent.\n"
    "   Ex: installer.exe install KWZTPNAGENT.EXE 2 0 KWZ TPNAgent.\n"
    " To start target 3, DO: Installer start 3 <NamePrefix> <unit test>\n"
    " NamePrefix: Prefix to the target string. Must be less than 64 characters.\r\n"
    " Parameters: if supplied must be one string, surrounded by \"\".\r\n";

InstallerRun runInstaller(const std::vector<const wchar_t*>& arguments) {
    std::vector<std::wstring> texts;
    texts.emplace_back(L"setup");
    // texts owns a copy of each argument with "setup" as entry 0, so argument i sits at i + 1; a
    // null argument gets an empty placeholder there, but argv carries nullptr in its place.
    for (const wchar_t* argument : arguments) texts.emplace_back(argument != nullptr ? argument : L"");
    std::vector<wchar_t*> argv;
    for (std::size_t i = 0; i < texts.size(); ++i)
        argv.push_back(i > 0 && arguments[i - 1] == nullptr ? nullptr : texts[i].data());
    // argv ends in nullptr as a C main expects, and the count passed excludes it.
    argv.push_back(nullptr);
    InstallerEntry entry = installerEntry();
    InstallerRun run{0, std::string()};
    run.output = testsupport::captureStandardOutput(
        [&] { run.result = entry(static_cast<int>(texts.size()), argv.data()); });
    return run;
}

}  // namespace installertest
