/*
 * Joins and splits separator-delimited records. Inside a field, a literal separator is written
 * twice, and an empty field is written as a placeholder.
 */
#include "utility/LineFields.h"

namespace vq {

void escapeField(std::wstring& field) {
    // After each insertion the search resumes past both copies, so every separator in the original
    // field is doubled exactly once.
    for (std::size_t comma = field.find(FIELD_SEPARATOR); comma != std::wstring::npos;
         comma = field.find(FIELD_SEPARATOR, comma + 2))
        field.insert(comma, 1, FIELD_SEPARATOR);
}

void joinFields(const std::vector<std::wstring>& fields, std::wstring& out) {
    out.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += FIELD_SEPARATOR;
        // Empty fields become EMPTY_FIELD; splitFields does not map it back, so a round trip
        // returns the placeholder.
        std::wstring field = fields[i].empty() ? std::wstring(EMPTY_FIELD) : fields[i];
        escapeField(field);
        out += field;
    }
}

void formatUIEventRecord(const std::wstring& f1, const std::wstring& f2, const std::wstring& f3,
                         const std::wstring& f4, std::wstring& out) {
    joinFields({f1, f2, f3, f4}, out);
}

void splitFields(const std::wstring& line, std::vector<std::wstring>& fields) {
    std::wstring field;
    std::size_t position = 0;
    for (std::size_t comma = line.find(FIELD_SEPARATOR); comma != std::wstring::npos;
         comma = line.find(FIELD_SEPARATOR, position)) {
        field.append(line, position, comma - position);
        // An escaped pair adds one separator to the current field and keeps that field open; any
        // other separator ends the field.
        if (line.compare(comma, 2, ESCAPED_SEPARATOR) == 0) {
            field += FIELD_SEPARATOR;
            position = comma + 2;
        } else {
            fields.push_back(field);
            field.clear();
            position = comma + 1;
        }
    }
    // The text after the last field break is always the final field, so n breaks give n+1 fields
    // and an empty line gives one empty field; fields are appended to whatever the vector already
    // holds.
    field.append(line, position, std::wstring::npos);
    fields.push_back(field);
}

}  // namespace vq
