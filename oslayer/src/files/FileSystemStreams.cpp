// The C runtime's file streams (_wfopen): a C FILE over a file of the machine, with the runtime's
// text mode.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "base/HostFiles.h"
#include "files/FileOpen.h"
#include "foundation/WriteAll.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "os/FilesByPath.h"

namespace os {

namespace {

using detail::UniqueFd;

// The runtime shares its files for reading and writing, not for deletion.
constexpr DWORD RUNTIME_SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The stream's file. In text mode "\n" reaches the disk as "\r\n" and "\r\n" comes back as "\n";
// the descriptor's position is always the position on disk, so ftell and fseek count the bytes
// on disk, as the Windows runtime's do.
class StreamFile {
public:
    StreamFile(UniqueFd fd, bool text) : fd_(std::move(fd)), text_(text) {}

    ssize_t read(char* buffer, std::size_t size) {
        ssize_t n = readSome(buffer, size);
        if (n <= 0 || !text_) return n;
        std::size_t kept = 0;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\r') {
                buffer[kept++] = buffer[i];
            } else if (i + 1 < n) {
                if (buffer[i + 1] != '\n') buffer[kept++] = '\r';
            } else {
                buffer[kept++] = lineEndAfterCarriageReturn() ? '\n' : '\r';
            }
        }
        return static_cast<ssize_t>(kept);
    }

    ssize_t write(const char* buffer, std::size_t size) {
        if (!text_) return detail::writeAll(fd_.get(), buffer, size) == 0 ? static_cast<ssize_t>(size) : 0;
        // The bytes between line ends are copied a stretch at a time.
        std::string onDisk;
        onDisk.reserve(size + size / 16);
        const char* next = buffer;
        const char* const end = buffer + size;
        while (const void* found = std::memchr(next, '\n', static_cast<std::size_t>(end - next))) {
            const char* lineEnd = static_cast<const char*>(found);
            onDisk.append(next, lineEnd).append("\r\n");
            next = lineEnd + 1;
        }
        onDisk.append(next, end);
        return detail::writeAll(fd_.get(), onDisk.data(), onDisk.size()) == 0 ? static_cast<ssize_t>(size) : 0;
    }

    int seek(off64_t* position, int whence) {
        off64_t moved = lseek64(fd_.get(), *position, whence);
        if (moved < 0) return -1;
        *position = moved;
        return 0;
    }

private:
    ssize_t readSome(char* buffer, std::size_t size) {
        ssize_t n;
        do n = ::read(fd_.get(), buffer, size);
        while (n < 0 && errno == EINTR);
        return n;
    }

    // A "\r" ended the bytes read: it belongs to a line end when "\n" follows it on disk; any
    // other byte is left for the next read.
    bool lineEndAfterCarriageReturn() {
        char next;
        if (readSome(&next, 1) != 1) return false;
        if (next == '\n') return true;
        lseek64(fd_.get(), -1, SEEK_CUR);
        return false;
    }

    UniqueFd fd_;
    bool text_;
};

ssize_t readStream(void* cookie, char* buffer, std::size_t size) { return static_cast<StreamFile*>(cookie)->read(buffer, size); }
ssize_t writeStream(void* cookie, const char* buffer, std::size_t size) {
    return static_cast<StreamFile*>(cookie)->write(buffer, size);
}
int seekStream(void* cookie, off64_t* position, int whence) { return static_cast<StreamFile*>(cookie)->seek(position, whence); }
int closeStream(void* cookie) {
    std::unique_ptr<StreamFile> closed(static_cast<StreamFile*>(cookie));
    return 0;
}

struct StreamMode {
    detail::FileRights rights;
    DWORD disposition = OPEN_EXISTING;
    bool text = true;
    const char* hostMode = "r";
};

// "r", "w" or "a", then any of "+", "t" and "b".
bool parseMode(const std::wstring& mode, StreamMode& parsed) {
    if (mode.empty()) return false;
    bool update = false, text = false, binary = false;
    for (wchar_t c : mode.substr(1)) {
        bool* seen = c == L'+' ? &update : c == L't' ? &text : c == L'b' ? &binary : nullptr;
        if (seen == nullptr || *seen) return false;
        *seen = true;
    }
    if (text && binary) return false;
    parsed.text = !binary;
    switch (mode[0]) {
    case L'r':
        parsed.rights.read = true;
        parsed.rights.write = update;
        parsed.disposition = OPEN_EXISTING;
        parsed.hostMode = update ? "r+" : "r";
        return true;
    case L'w':
        parsed.rights.read = update;
        parsed.rights.write = true;
        parsed.disposition = CREATE_ALWAYS;
        parsed.hostMode = update ? "w+" : "w";
        return true;
    case L'a':
        parsed.rights.read = update;
        parsed.rights.write = true;
        parsed.rights.appendOnly = true;
        parsed.disposition = OPEN_ALWAYS;
        parsed.hostMode = update ? "a+" : "a";
        return true;
    default: return false;
    }
}

std::FILE* fail(DWORD error) {
    SetLastError(error);
    errno = detail::runtimeErrnoOf(error);
    return nullptr;
}

}  // namespace

std::FILE* _wfopen(LPCWSTR path, LPCWSTR mode) {
    StreamMode parsed;
    if (path == nullptr || mode == nullptr || !parseMode(mode, parsed)) return fail(ERROR_INVALID_PARAMETER);
    UniqueFd fd;
    bool existed = false;
    if (DWORD failed = detail::openMachineFile(path, parsed.rights, RUNTIME_SHARING, parsed.disposition, fd, existed))
        return fail(failed);
    auto file = std::make_unique<StreamFile>(std::move(fd), parsed.text);
    std::FILE* stream = fopencookie(file.get(), parsed.hostMode, {readStream, writeStream, seekStream, closeStream});
    if (stream == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    file.release();  // the stream owns it now: closeStream deletes it
    // Unbuffered in text mode, so that ftell never counts translated bytes still in a buffer.
    if (parsed.text) std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

}  // namespace os
