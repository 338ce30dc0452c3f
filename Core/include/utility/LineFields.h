#pragma once
// The line format of the event-log files: a record is text fields joined by ",", every comma inside
// a field doubled and an empty field written as one space. The watcher writes the lines and the
// tray program reads them, so both sides go through these functions.
//
// The format cannot tell a comma at the start of a field from one at the end of the field before:
// "a" and ",b" are written "a,,,b" and read back as "a," and "b". The stored files rely on that.
#include <string>
#include <vector>

namespace vq {

constexpr wchar_t FIELD_SEPARATOR = L',';
constexpr const wchar_t* ESCAPED_SEPARATOR = L",,";
constexpr const wchar_t* EMPTY_FIELD = L" ";
constexpr int UI_EVENT_RECORD_FIELDS = 4;

// Doubles every comma of the field, in place.
void escapeField(std::wstring& field);
// The fields in order, each escaped (an empty one as EMPTY_FIELD), separated by ","; no fields give
// the empty text.
void joinFields(const std::vector<std::wstring>& fields, std::wstring& out);
// The line of one activity record, as the tray sends it to the watcher to append.
void formatUIEventRecord(const std::wstring& f1, const std::wstring& f2, const std::wstring& f3,
                         const std::wstring& f4, std::wstring& out);
// Appends the fields of the line: ",," reads as a comma inside the current field, a single "," ends
// it. A line gives at least one field. A field written empty reads as the one space it was written
// as.
void splitFields(const std::wstring& line, std::vector<std::wstring>& fields);

}  // namespace vq
