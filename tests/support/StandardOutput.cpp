#include "support/StandardOutput.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::string captureStandardOutput(const std::function<void()>& write) {
    std::fflush(stdout);
    char path[] = "/tmp/kwz-stdout-XXXXXX";
    int file = ::mkstemp(path);
    if (file < 0) throw std::runtime_error("cannot make a file for the standard output");
    int saved = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    try {
        write();
    } catch (...) {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        throw;
    }
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(file);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ::unlink(path);
    return bytes.str();
}

}  // namespace testsupport
