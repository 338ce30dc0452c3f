#pragma once
// The order of two dates of the lists: their whole seconds, then their fractions. An empty date
// orders as the zero time.
#include "foundation/DateTime.h"
#include "models/SortState.h"

namespace tray {

inline int compareDates(const DateTime& a, const DateTime& b) {
    const int seconds = compareKeys(a.time(), b.time());
    return seconds != 0 ? seconds : compareKeys(a.fraction(), b.fraction());
}

}  // namespace tray
