#pragma once
// The reading side of the event-log files: a file of UTF-16LE lines ended by "\r\n", oldest first,
// loaded into a list of lines newest first and walked line by line or record by record, at most a
// given number of lines. A line still being written (no line end yet) is left out.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace vq {

constexpr const wchar_t* LINE_END = L"\r\n";
// Bytes taken from the file per read.
constexpr std::uint32_t LINE_FILE_READ_CHUNK = 2056;

class LineFile {
public:
    // maxLines: how many lines an iteration yields; 0 for all. path: the file; empty for none.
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

private:
    static bool parseLine(const std::wstring& line, std::wstring& f1, std::wstring& f2, std::wstring& f3,
                          std::wstring& f4);

    std::int32_t maxLines_;
    std::list<std::wstring> lines_;
    std::wstring path_;
    std::list<std::wstring>::const_iterator cursor_;
    std::int32_t count_ = 0;
};

// One user's event log: "UIEvent_<name>.log" in the log folder. A name that is not plain (see
// isPlainLogName) gives no path, so the log cannot be loaded.
class UIEventLogFile : public LineFile {
public:
    UIEventLogFile(const std::wstring& logDirectory, const std::wstring& name, std::int32_t maxLines);
};

}  // namespace vq
