// update-installer: the update the agent downloads, as the update story needs it. The agent
// stand-in puts this program into the product's download folder and the tray program opens it
// there. All it does is say that it ran: it appends one line to "<its own path>.ran" in the
// machine, "ran" followed by its arguments, and exits 0. A record it cannot write is said on its
// standard error and gives exit status 1, so a story never takes a silent failure for a run.
#include <cstdio>
#include <string>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/FilesByPath.h"
#include "os/System.h"
#include "os/Text.h"

namespace {

constexpr int EXIT_NOT_RECORDED = 1;
constexpr os::DWORD PATH_CAPACITY = 32768;

int failure(const char* what) {
    std::fprintf(stderr, "update-installer: %s (error %u)\n", what, static_cast<unsigned>(os::GetLastError()));
    return EXIT_NOT_RECORDED;
}

}  // namespace

int main(int argc, char** argv) {
    std::wstring self(PATH_CAPACITY, L'\0');
    const os::DWORD length = os::GetModuleFileNameW(nullptr, self.data(), PATH_CAPACITY);
    if (length == 0 || length >= PATH_CAPACITY) return failure("its own path is unknown");
    self.resize(length);

    const std::wstring record = self + L".ran";
    os::UniqueKernelHandle file(os::CreateFileW(record.c_str(), os::FILE_APPEND_DATA,
                                                os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, nullptr, os::OPEN_ALWAYS,
                                                os::FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return failure("the record cannot be opened");
    std::string line = "ran";
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    line += "\r\n";
    os::DWORD written = 0;
    if (!os::WriteFile(file.get(), line.data(), static_cast<os::DWORD>(line.size()), &written, nullptr) ||
        written != line.size())
        return failure("the record cannot be written");
    return 0;
}
