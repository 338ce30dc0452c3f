#pragma once
// The first/next walk the configuration readers offer over a set they hold: the reader keeps the
// cursor, each step copies the record it reaches.
#include <set>

namespace vq {

// Puts the cursor on the first record; false when there is none.
template <typename Record>
bool firstOf(const std::set<Record>& records, typename std::set<Record>::const_iterator& cursor, Record& out) {
    cursor = records.begin();
    if (cursor == records.end()) return false;
    out = *cursor;
    return true;
}

// Moves the cursor on; false once it has passed the last record (or was never placed).
template <typename Record>
bool nextOf(const std::set<Record>& records, typename std::set<Record>::const_iterator& cursor, Record& out) {
    if (cursor == records.end() || ++cursor == records.end()) return false;
    out = *cursor;
    return true;
}

}  // namespace vq
