#include "foundation/TrayLog.h"

#include <cstdio>
#include <memory>

#include "foundation/TrayTexts.h"
#include "os/PlainMutex.h"
#include "os/System.h"
#include "platform/FileCalls.h"
#include "platform/InstallRoot.h"
#include "platform/SpecialFolders.h"

namespace tray {

namespace {

struct TrayLogUser {
    os::PlainMutex lock;
    std::wstring name GUARDED_BY(lock);
};

TrayLogUser& trayLogUser() {
    static TrayLogUser user;
    return user;
}

std::wstring userName() {
    TrayLogUser& user = trayLogUser();
    os::PlainLock guard(user.lock);
    return user.name;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// The line in the runtime's narrow text of the "C" locale: one byte per character, a character it
// cannot convert as "?". The file's text mode stores the line feed as CRLF.
std::string storedLine(const std::wstring& line) {
    std::string bytes;
    bytes.reserve(line.size() + 1);
    for (wchar_t c : line) bytes += c <= 0xFF ? static_cast<char>(c) : '?';
    bytes += '\n';
    return bytes;
}

// The caller's text kept on its line: its line breaks become visible escapes, every other
// character stays as it is.
std::wstring onOneLine(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'\n')
            out += L"\\n";
        else if (c == L'\r')
            out += L"\\r";
        else
            out += c;
    }
    return out;
}

std::wstring composeLine(const std::wstring& text, std::uint32_t lineNumber) {
    os::TimeB now{};
    os::ftime64(now);
    std::wstring line = formatLocalTime(now.time, TRAY_LOG_TIME_FORMAT);
    if (lineNumber != 0) line += L"Line=" + std::to_wstring(lineNumber) + L". ";
    return line + onOneLine(text);
}

OpenFile openForAppending(const std::wstring& path) {
    return OpenFile(vq::openFile(vq::FileName(path.c_str()), L"a"));
}

}  // namespace

void setTrayLogUserName(const std::wstring& name) {
    TrayLogUser& user = trayLogUser();
    os::PlainLock guard(user.lock);
    user.name = name;
}

void writeTrayLog(const std::wstring& text, std::uint32_t lineNumber) {
    try {
        const std::string line = storedLine(composeLine(text, lineNumber));
        std::wstring folder;
        const bool inDataFolder = vq::getAppDataDirectory(folder);
        if (!inDataFolder) folder = vq::getInstallRoot();
        const std::wstring logFolder = folder + L"\\log";
        const std::wstring path = logFolder + L"\\UI_" + userName() + L".log";
        OpenFile file = openForAppending(path);
        // Under the installation root nobody else makes the folder; the data folder's is the setup's.
        if (!file && !inDataFolder && vq::createDirectory(vq::StackStringTempl<>(logFolder)))
            file = openForAppending(path);
        if (!file) return;
        std::fwrite(line.data(), 1, line.size(), file.get());
        std::fflush(file.get());
    } catch (...) {
        // The log is the last place a failure could be told; a line that cannot be written is lost.
    }
}

}  // namespace tray
