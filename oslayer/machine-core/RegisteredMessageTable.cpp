/*
 * Assigns the session's registered message numbers from a table file of escaped names, one per
 * line. registeredMessageNumber opens the file for appending, takes an exclusive flock, reads it
 * whole and counts lines from 0xC000. A name that matches returns its line's number; a new one is
 * appended as the next line. The escaping keeps each name on exactly one line, so a line's
 * position is its number.
 */
#include "machine-core/RegisteredMessageTable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "foundation/UniqueFd.h"
#include "foundation/WriteAll.h"
#include "machine-core/SessionFolder.h"
#include "os/Text.h"
#include "protocol/DesktopRequests.h"

namespace os::detail {

namespace {

// Owner-only; when root makes the table, giveToSessionAccount hands it to the session's account.
constexpr mode_t TABLE_MODE = 0600;

// A name is a line of UTF-8 text; the characters that would end or break a line are escaped.
std::string escapeLine(const std::wstring& name) {
    std::string line;
    // Escapes work on the UTF-8 bytes, and a backslash is doubled so that a name holding a
    // backslash followed by n reads back as those two characters, not a newline.
    for (char c : wideToUtf8(name)) {
        if (c == '\\') line += "\\\\";
        else if (c == '\n') line += "\\n";
        else if (c == '\r') line += "\\r";
        else if (c == '\0') line += "\\0";
        else line += c;
    }
    return line;
}

std::wstring unescapeLine(const std::string& line, const std::string& path) {
    std::string bytes;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            bytes += line[i];
            continue;
        }
        // escapeLine always writes two characters per escape, so a line ending right after a
        // backslash cannot be one of its names.
        if (++i == line.size()) throw std::runtime_error(path + ": a line ends inside an escape");
        switch (line[i]) {
        case '\\': bytes += '\\'; break;
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case '0': bytes += '\0'; break;
        default: throw std::runtime_error(path + ": unknown escape in a line");
        }
    }
    return utf8ToWide(bytes);
}

std::string readAllFrom(int fd, const std::string& path) {
    std::string contents;
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
        if (got == 0) return contents;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::uint32_t registeredMessageNumber(const std::string& sessionFolder, const std::wstring& name) {
    const std::string path = sessionFolder + "/" + protocol::REGISTERED_MESSAGES_FILE;
    // O_APPEND puts each write at the end whatever the read position, so appending after the read
    // needs no seek; O_CREAT lets the first registration make the table.
    UniqueFd table(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, TABLE_MODE));
    if (!table) throw std::runtime_error(path + ": " + std::strerror(errno));
    int locked;
    do {
        // The lock lasts until `table` is closed on return, so reading the table and appending to
        // it form one step for every process of the session.
        locked = ::flock(table.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    giveToSessionAccount(sessionFolder, table.get());

    const std::string contents = readAllFrom(table.get(), path);
    // Each line, ended or not, takes one number: the first line is 0xC000, the fifth 0xC004.
    std::uint32_t number = FIRST_REGISTERED_MESSAGE;
    std::size_t start = 0;
    while (start < contents.size()) {
        std::size_t end = contents.find('\n', start);
        // A line cut short by a writer that died is no name: it is ended, and its number is spent.
        if (end == std::string::npos) {
            if (int error = writeAll(table.get(), "\n", 1)) throw std::runtime_error(path + ": " + std::strerror(error));
            end = contents.size();
        } else if (equalsNoCase(unescapeLine(contents.substr(start, end - start), path), name)) {
            return number;
        }
        ++number;
        start = end + 1;
    }
    // Here number is 0xC000 plus the line count; with 0x4000 lines it is 0x10000, past 0xFFFF, so
    // nothing is added.
    if (number > LAST_REGISTERED_MESSAGE) return 0;
    const std::string line = escapeLine(name) + "\n";
    if (int error = writeAll(table.get(), line.data(), line.size()))
        throw std::runtime_error(path + ": " + std::strerror(error));
    return number;
}

}  // namespace os::detail
