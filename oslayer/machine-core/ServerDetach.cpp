/*
 * Detaches a server from the process that started it. detachServer forks with a close-on-exec pipe
 * between the two: the parent blocks for one byte and exits with the outcome, while the child
 * takes a new session, /dev/null as input and the log as output. The child keeps the write end,
 * which reportServerReady writes READY to and closes.
 */
#include "machine-core/ServerDetach.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace os::detail {

namespace {
constexpr char READY = '1';
}

int detachServer(const std::string& logPath) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) std::exit(EXIT_FAILURE);
    pid_t child = ::fork();
    if (child < 0) std::exit(EXIT_FAILURE);
    if (child > 0) {
        ::close(pipeEnds[1]);
        // End of file, as when the child ends without writing, or any byte other than READY gives
        // failure.
        char word = 0;
        ssize_t got;
        do {
            got = ::read(pipeEnds[0], &word, 1);
        } while (got < 0 && errno == EINTR);
        std::_Exit(got == 1 && word == READY ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    ::close(pipeEnds[0]);
    ::setsid();
    int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
    // A log that cannot be opened sends output to /dev/null instead.
    if (log < 0) log = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (log >= 0) {
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
    }
    // open may have returned 0 to 2 when those were free; such descriptors are now standard
    // streams and stay open.
    if (nothing > STDERR_FILENO) ::close(nothing);
    if (log > STDERR_FILENO) ::close(log);
    // Keep no folder in use: the machine folder is named by its absolute path from here on.
    if (::chdir("/") != 0) std::_Exit(EXIT_FAILURE);
    return pipeEnds[1];
}

void reportServerReady(int readyDescriptor) {
    if (readyDescriptor < 0) return;
    (void)!::write(readyDescriptor, &READY, 1);
    ::close(readyDescriptor);
}

std::string startServerIn(const std::string& machineFolder) {
    ::close_range(3, ~0u, 0);
    std::error_code error;
    std::string folder = std::filesystem::absolute(machineFolder, error).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace os::detail
