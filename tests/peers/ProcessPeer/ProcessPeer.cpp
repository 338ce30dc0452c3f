// The program that process tests start as a child (installed into the test's machine as a Windows
// program). Its first argument says what it does:
//   args ...           writes each of its arguments, its own name first, on a line of standard output
//   exit N             exits with N
//   wait-stdin N       reads standard input until it ends, then exits with N
//   sleep              waits until it is ended
//   directory          writes its current directory, as the layer tells it, and its machine folder
//   create-file PATH   creates the file PATH (a Windows path) through the layer
//   command-line ...   writes its command line as the layer gives it (GetCommandLineW)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/Files.h"
#include "os/FilesByPath.h"
#include "os/Processes.h"
#include "os/System.h"
#include "os/Text.h"

namespace {

int writeArguments(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) std::printf("%s\n", argv[i]);
    return 0;
}

int waitForStandardInput(int exitCode) {
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return exitCode;
}

int writeDirectory() {
    wchar_t directory[os::MAX_PATH];
    const os::DWORD length = os::GetCurrentDirectoryW(os::MAX_PATH, directory);
    const char* root = std::getenv("OSLAYER_ROOT");
    std::printf("%s\n%s\n", os::wideToUtf8(std::wstring(directory, length)).c_str(), root == nullptr ? "" : root);
    return 0;
}

int createFile(const char* path) {
    os::UniqueKernelHandle file(os::CreateFileW(os::utf8ToWide(path).c_str(), os::GENERIC_WRITE, 0, nullptr,
                                                os::CREATE_ALWAYS, os::FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "args") return writeArguments(argc, argv);
    if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
    if (mode == "wait-stdin" && argc > 2) return waitForStandardInput(std::atoi(argv[2]));
    if (mode == "sleep") {
        for (;;) ::pause();
    }
    if (mode == "directory") return writeDirectory();
    if (mode == "create-file" && argc > 2) return createFile(argv[2]);
    if (mode == "command-line") {
        std::printf("%s\n", os::wideToUtf8(os::GetCommandLineW()).c_str());
        return 0;
    }
    std::fprintf(stderr, "process-peer: unknown mode\n");
    return 100;
}
