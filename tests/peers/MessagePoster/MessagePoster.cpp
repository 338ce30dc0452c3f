// Another program of the session posting a registered window message to a window, as the programs
// that ask the tray for its support form do:
//   message-poster WINDOW MESSAGE_NAME
// WINDOW is a handle as the desktop writes it ("0x" and 16 hexadecimal digits). Exit status 0 when
// the message was posted, 1 when it could not be, 2 for a bad command line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/Errors.h"
#include "os/Text.h"
#include "os/Windows.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: message-poster WINDOW MESSAGE_NAME\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long long handle = std::strtoull(argv[1], &end, 16);
    if (end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "not a window handle: %s\n", argv[1]);
        return 2;
    }
    const os::UINT message = os::RegisterWindowMessageW(os::utf8ToWide(argv[2]).c_str());
    if (message == 0 || !os::PostMessageW(reinterpret_cast<os::HWND>(static_cast<std::uintptr_t>(handle)), message, 0, 0)) {
        std::fprintf(stderr, "the message could not be posted (error %u)\n", static_cast<unsigned>(os::GetLastError()));
        return 1;
    }
    return 0;
}
