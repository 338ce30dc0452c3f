/*
 * Captures a standard stream for the length of a callback. dup2 points the stream's descriptor at
 * a fresh temporary file, a saved duplicate later restores it, and the file is read back and
 * removed.
 */
#include "support/StandardOutput.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Runs `write` with the descriptor and its C stream going to a temporary file; the bytes written.
std::string captureStream(int descriptor, std::FILE* stream, const std::function<void()>& write) {
    // Flushes output already buffered in the C stream, so it goes to the real stream rather than
    // into the capture.
    std::fflush(stream);
    char path[] = "/tmp/kwz-stream-XXXXXX";
    // mkstemp replaces the X's in `path` in place and opens the file, so the later unlink names
    // the same file.
    int file = ::mkstemp(path);
    if (file < 0) throw std::runtime_error("cannot make a file for a standard stream");
    int saved = ::dup(descriptor);
    ::dup2(file, descriptor);
    try {
        write();
    } catch (...) {
        std::fflush(stream);
        ::dup2(saved, descriptor);
        ::close(saved);
        ::close(file);
        ::unlink(path);
        throw;
    }
    // Flushes the callback's buffered C output into the file before the descriptor is pointed
    // back.
    std::fflush(stream);
    ::dup2(saved, descriptor);
    ::close(saved);
    ::close(file);
    // The file is read through its name, which stays valid until the unlink.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ::unlink(path);
    return bytes.str();
}

}  // namespace

std::string captureStandardOutput(const std::function<void()>& write) {
    return captureStream(STDOUT_FILENO, stdout, write);
}

std::string captureStandardError(const std::function<void()>& write) {
    return captureStream(STDERR_FILENO, stderr, write);
}

}  // namespace testsupport
