// A library for the tests of outside/host: two exports of the form host calls, one under its plain
// name and one under the name the compiler gives it. Each writes its argument count and arguments,
// one per line, to the file its first argument after the program name names, and returns its
// argument count plus the export's own number, so a test sees which one ran.
#include <fstream>

#include "os/Text.h"

namespace {

int record(int argc, wchar_t** argv, int number) {
    if (argc < 2 || argv[argc] != nullptr) return 0;
    std::ofstream out(os::wideToUtf8(argv[1]), std::ios::binary);
    out << argc << "\n";
    for (int i = 0; i < argc; ++i) out << os::wideToUtf8(argv[i]) << "\n";
    return argc + number;
}

}  // namespace

extern "C" int plain(int argc, wchar_t** argv) { return record(argc, argv, 100); }

int decorated(int argc, wchar_t** argv) { return record(argc, argv, 200); }
