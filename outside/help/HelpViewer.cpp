// hh.exe, the machine's help viewer: the rest of its command line names a help file of the
// machine, which it hands to the session's desktop as a link ("Help: <file name>").
#include <cstdio>
#include <string>

#include "ShowDesktopLink.h"
#include "os/FilesByPath.h"

int main(int argc, char** argv) {
    const std::wstring file = outside::restOfCommandLine(argc, argv);
    if (file.empty()) {
        std::fprintf(stderr, "usage: hh.exe HELP-FILE\n");
        return outside::NOTHING_TO_OPEN;
    }
    const os::DWORD attributes = os::GetFileAttributesW(file.c_str());
    if (attributes == os::INVALID_FILE_ATTRIBUTES || (attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0) {
        std::fprintf(stderr, "no help file there\n");
        return outside::FILE_MISSING;
    }
    const std::size_t slash = file.find_last_of(L"\\/");
    return outside::showDesktopLink(file, L"Help: " + file.substr(slash == std::wstring::npos ? 0 : slash + 1));
}
