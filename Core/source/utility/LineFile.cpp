/*
 * Keeps a line file in memory, newest line first. load reads the whole file as UTF-16LE, drops a
 * leading byte-order mark, splits the text on LINE_END and pushes each line to the front.
 * firstLine and nextLine then walk from newest to oldest, stopping after maxLines lines when that
 * limit is nonzero. The record functions split a line into fields and take the first four.
 * UIEventLogFile only chooses the path from the log directory and name.
 */
#include "utility/LineFile.h"

#include <cwchar>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"
#include "platform/FileCalls.h"
#include "utility/LineFields.h"
#include "utility/LogFileNames.h"

namespace vq {

namespace {

constexpr std::size_t UTF16_UNIT_BYTES = 2;
constexpr unsigned char BYTE_ORDER_MARK[UTF16_UNIT_BYTES] = {0xFF, 0xFE};

// The units of a chunk before its first NUL unit. The chunk is followed by one NUL unit of its own.
std::size_t unitsBeforeNul(const unsigned char* chunk) {
    std::size_t units = 0;
    while (chunk[units * UTF16_UNIT_BYTES] != 0 || chunk[units * UTF16_UNIT_BYTES + 1] != 0) ++units;
    return units;
}

std::wstring eventLogPath(const std::wstring& logDirectory, const std::wstring& name) {
    std::wstring path;
    getLogFilePath(logDirectory, UI_EVENT_FILE_KIND, LOG_FILE_EXTENSION, name, path);
    return path;
}

}  // namespace

LineFile::LineFile(std::int32_t maxLines, const std::wstring& path)
    : maxLines_(maxLines), rewriteThreshold_(2 * static_cast<std::int64_t>(maxLines)), path_(path),
      cursor_(lines_.end()) {}

bool LineFile::readAll(std::wstring& text) const {
    if (path_.empty()) return false;
    os::UniqueKernelHandle file(createFile(path_.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                           os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL, nullptr));
    // A missing file reads as empty and counts as success; any other open failure returns false.
    if (!file) return os::GetLastError() == os::ERROR_FILE_NOT_FOUND;

    // The chunks are joined before they are converted, so a character whose two units straddle
    // two chunks stays whole.
    std::string utf16;
    for (;;) {
        // The extra zeroed unit past the read size guarantees that unitsBeforeNul stops inside the
        // buffer, even when a full chunk has no NUL.
        unsigned char chunk[LINE_FILE_READ_CHUNK + UTF16_UNIT_BYTES] = {};
        os::DWORD received = 0;
        if (!os::ReadFile(file.get(), chunk, LINE_FILE_READ_CHUNK, &received, nullptr)) return false;
        if (received == 0) break;
        // Only the units before the first NUL unit of each chunk are kept.
        const std::size_t units = unitsBeforeNul(chunk);
        std::size_t skipped = 0;
        const bool startsWithMark = units > 0 && chunk[0] == BYTE_ORDER_MARK[0] && chunk[1] == BYTE_ORDER_MARK[1];
        // The mark is skipped only at the very start of the text: a mark at the start of a later
        // chunk, or after text the caller already holds, is kept.
        if (startsWithMark && text.empty() && utf16.empty()) skipped = 1;
        utf16.append(reinterpret_cast<const char*>(chunk) + skipped * UTF16_UNIT_BYTES,
                     (units - skipped) * UTF16_UNIT_BYTES);
    }
    text += os::fromUtf16le(utf16.data(), utf16.size());
    return true;
}

void LineFile::restartIteration() {
    cursor_ = lines_.end();
    count_ = 0;
}

bool LineFile::load() {
    lines_.clear();
    restartIteration();
    std::wstring text;
    if (!readAll(text)) return false;
    const std::size_t lineEndLength = std::wcslen(LINE_END);
    std::size_t start = 0;
    // Text after the last LINE_END is not stored. Example: "a", end, "b", end, "c" leaves lines_
    // holding b then a.
    for (std::size_t end = text.find(LINE_END); end != std::wstring::npos; end = text.find(LINE_END, start)) {
        lines_.push_front(text.substr(start, end - start));
        start = end + lineEndLength;
    }
    return true;
}

bool LineFile::firstLine(std::wstring& line) {
    cursor_ = lines_.begin();
    count_ = 0;
    if (cursor_ == lines_.end()) return false;
    line = *cursor_;
    return true;
}

bool LineFile::nextLine(std::wstring& line) {
    if (cursor_ == lines_.end()) return false;
    ++cursor_;
    ++count_;
    // count_ counts the lines already returned. With maxLines_ 3, firstLine and two nextLine calls
    // each return a line, and the third nextLine returns false.
    if (cursor_ == lines_.end() || (maxLines_ != 0 && count_ >= maxLines_)) return false;
    line = *cursor_;
    return true;
}

bool LineFile::parseFields(const std::vector<std::wstring>& fields, std::wstring& f1, std::wstring& f2,
                           std::wstring& f3, std::wstring& f4) {
    // A line with fewer than UI_EVENT_RECORD_FIELDS fields fails; any extra fields are ignored.
    if (fields.size() < static_cast<std::size_t>(UI_EVENT_RECORD_FIELDS)) return false;
    f1 = fields[0];
    f2 = fields[1];
    f3 = fields[2];
    f4 = fields[3];
    return true;
}

bool LineFile::parseLine(const std::wstring& line, std::wstring& f1, std::wstring& f2, std::wstring& f3,
                         std::wstring& f4) {
    std::vector<std::wstring> fields;
    splitFields(line, fields);
    return parseFields(fields, f1, f2, f3, f4);
}

bool LineFile::firstRecord(std::wstring& f1, std::wstring& f2, std::wstring& f3, std::wstring& f4) {
    std::wstring line;
    return firstLine(line) && parseLine(line, f1, f2, f3, f4);
}

bool LineFile::nextRecord(std::wstring& f1, std::wstring& f2, std::wstring& f3, std::wstring& f4) {
    std::wstring line;
    return nextLine(line) && parseLine(line, f1, f2, f3, f4);
}

UIEventLogFile::UIEventLogFile(const std::wstring& logDirectory, const std::wstring& name, std::int32_t maxLines)
    : LineFile(maxLines, eventLogPath(logDirectory, name)) {}

}  // namespace vq
