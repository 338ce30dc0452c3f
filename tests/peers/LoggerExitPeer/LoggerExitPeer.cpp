// A program that logs and ends at once, for the test that every record it queued reaches its boot
// log before the process ends:
//   logger-exit-peer TOKEN COUNT
// logs COUNT records "TOKEN i" (i from 0) and calls std::exit(0) right after the last. The program's
// name gives it a boot log of its own, which no other test program writes or rolls over. Exit status
// 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "utility/Log.h"

int main(int argc, char** argv) {
    char* end = nullptr;
    const long count = argc == 3 ? std::strtol(argv[2], &end, 10) : -1;
    if (argc != 3 || end == argv[2] || *end != '\0' || count < 0) {
        std::fprintf(stderr, "usage: logger-exit-peer TOKEN COUNT\n");
        return 2;
    }
    const std::string token = argv[1];
    for (long i = 0; i < count; ++i) VQ_LOG_INFO(token + " " + std::to_string(i));
    std::exit(0);
}
