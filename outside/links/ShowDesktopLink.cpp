/*
 * Joins a program's arguments into the one thing it opens and sends it, with a label, to the
 * desktop of the process's machine and session as a show-link request. The machine's root and the
 * session come from the environment. A zero status from the desktop gives LINK_SHOWN and any other
 * status LINK_REFUSED. A missing root, or any exception from the client, gives NO_DESKTOP.
 */
#include "ShowDesktopLink.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "machine-core/DesktopClient.h"
#include "os/Text.h"
#include "protocol/DesktopRequests.h"

namespace outside {

// Takes the arguments from argv[1] on, each converted from UTF-8, with one blank between
// neighbours. No arguments give an empty string, which callers take as nothing to open. For
// {"hh.exe", "My", "Help.chm"} the result is L"My Help.chm".
std::wstring restOfCommandLine(int argc, char** argv) {
    std::wstring rest;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) rest += L' ';
        rest += os::utf8ToWide(argv[i]);
    }
    return rest;
}

namespace {

// Reads OSLAYER_SESSION as a decimal number. When it is unset or empty, has trailing characters or
// exceeds 32 bits, the session is 1; "2x", for example, gives 1.
std::uint32_t sessionOfProcess() {
    const char* session = std::getenv("OSLAYER_SESSION");
    if (session == nullptr || *session == '\0') return 1;
    char* end = nullptr;
    const unsigned long value = std::strtoul(session, &end, 10);
    return *end == '\0' && value <= 0xFFFFFFFFul ? static_cast<std::uint32_t>(value) : 1;
}

}  // namespace

int showDesktopLink(const std::wstring& target, const std::wstring& label) {
    const char* machine = std::getenv("OSLAYER_ROOT");
    if (machine == nullptr || *machine == '\0') {
        std::fprintf(stderr, "no machine: OSLAYER_ROOT is not set\n");
        return NO_DESKTOP;
    }
    try {
        os::detail::DesktopClient desktop(machine, sessionOfProcess());
        os::protocol::ShowLinkRequest request;
        request.target = target;
        request.label = label;
        os::protocol::NoFields reply;
        const os::DWORD status = desktop.call(request, reply);
        if (status == 0) return LINK_SHOWN;
        std::fprintf(stderr, "the desktop refused the link (error %u)\n", static_cast<unsigned>(status));
        return LINK_REFUSED;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "no desktop: %s\n", error.what());
        return NO_DESKTOP;
    }
}

}  // namespace outside
