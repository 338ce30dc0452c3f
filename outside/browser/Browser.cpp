// The machine's web browser (registered under HKEY_CLASSES_ROOT\http\shell\open\command): the rest
// of its command line is an address, which it hands to the session's desktop as a link.
#include <cstdio>
#include <string>

#include "ShowDesktopLink.h"

int main(int argc, char** argv) {
    const std::wstring address = outside::restOfCommandLine(argc, argv);
    if (address.empty()) {
        std::fprintf(stderr, "usage: browser.exe ADDRESS\n");
        return outside::NOTHING_TO_OPEN;
    }
    return outside::showDesktopLink(address, L"");
}
