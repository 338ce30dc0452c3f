#pragma once
// The event-log files: a file of UTF-16LE lines ended by "\r\n", oldest first, no byte-order mark.
// The tray reads one: it is loaded into a list of lines newest first and walked line by line or
// record by record, at most a given number of lines; a line still being written (no line end yet)
// is left out. The watcher alone writes them: it adds lines and keeps the file bounded, growing it
// by appends and, once the list holds more than twice the limit the object was made with, rewriting
// it with the newest lines up to the current limit.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "os/Types.h"

namespace vq {

constexpr const wchar_t* LINE_END = L"\r\n";
// Bytes taken from the file per read.
constexpr std::uint32_t LINE_FILE_READ_CHUNK = 2056;

class LineFile {
public:
    // maxLines: how many lines an iteration yields and a rewrite keeps; 0 for all. Twice it is the
    // rewrite threshold, fixed here. path: the file; empty for none.
    explicit LineFile(std::int32_t maxLines, const std::wstring& path = std::wstring());
    // The iteration's cursor points into the object's own list.
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // Appends the whole file as text. True when it was read to its end or does not exist; false when
    // there is no path, the file cannot be opened for another reason (a missing folder, or the
    // watcher holding it for writing) or a read fails. A byte-order mark at its start is skipped.
    bool readAll(std::wstring& text) const;
    // Replaces the lines by those of the file, newest first; false (no lines) when readAll fails.
    bool load();

    // The newest line, starting an iteration; false when there are no lines.
    bool firstLine(std::wstring& line);
    // The next older line; false at the end or once maxLines lines were yielded.
    bool nextLine(std::wstring& line);

    // The first four of the fields; false when there are fewer.
    static bool parseFields(const std::vector<std::wstring>& fields, std::wstring& f1, std::wstring& f2,
                            std::wstring& f3, std::wstring& f4);
    // firstLine or nextLine split into the four fields of a record; false at the end and at a line
    // of fewer than four fields.
    bool firstRecord(std::wstring& f1, std::wstring& f2, std::wstring& f3, std::wstring& f4);
    bool nextRecord(std::wstring& f1, std::wstring& f2, std::wstring& f3, std::wstring& f4);

    // Each request to the watcher carries the limit anew; the rewrite threshold stays as it was made.
    void setMaxLines(std::int32_t maxLines) { maxLines_ = maxLines; }
    // Adds the line in front and puts it into the file: by a rewrite when the list has passed the
    // threshold and the limit trims something, else by an append, so that the line is in the file
    // whenever the result is true. False without a path, when the file cannot be opened (a missing
    // folder, which is never made, or the tray reading the file) or a write fails.
    bool addLine(const std::wstring& line);
    // Removes the file and forgets the lines, so that the next line starts a new file; true when the
    // file is gone (or never was), false, with the lines kept, when it could not be removed.
    bool deleteFile();

private:
    static bool parseLine(const std::wstring& line, std::wstring& f1, std::wstring& f2, std::wstring& f3,
                          std::wstring& f4);
    void restartIteration();

    bool appendToFile(const std::wstring& line);
    // Writes the file anew with the newest maxLines lines, oldest first, and drops the older ones
    // from the list; only when that trims something.
    bool rewriteNewest();
    // The line's text, then its line end; the result is that of the text.
    static bool writeLine(os::HANDLE file, const std::wstring& line);

    std::int32_t maxLines_;
    const std::int64_t rewriteThreshold_;
    std::list<std::wstring> lines_;
    std::wstring path_;
    std::list<std::wstring>::const_iterator cursor_;
    std::int32_t count_ = 0;
};

// One user's event log: "UIEvent_<name>.log" in the log folder. A name that is not plain (see
// isPlainLogName) gives no path, so the log can be neither loaded nor written.
class UIEventLogFile : public LineFile {
public:
    UIEventLogFile(const std::wstring& logDirectory, const std::wstring& name, std::int32_t maxLines);
};

}  // namespace vq
