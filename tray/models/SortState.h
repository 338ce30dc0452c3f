#pragma once
// The sort order of one kind of list: its column and direction, shared by every list of the kind.
// The control centre changes them on the user-interface thread while the dispatcher sorts on the
// reader thread, so both are atomics outside the lists' locks.
#include <atomic>
#include <string>

namespace tray {

// Column numbers, common to all lists; 0 leaves a list unsorted.
enum SortColumn : int {
    SORT_NONE = 0,
    SORT_LEVEL = 1,
    SORT_PROCESS_ID = 2,
    SORT_FILE_NAME = 3,
    SORT_DATE = 4,
    SORT_USER = 5,
    SORT_EVENT = 6,
};

class SortState {
public:
    SortState(int column, bool ascending) : column_(column), ascending_(ascending) {}

    int column() const { return column_.load(); }
    bool ascending() const { return ascending_.load(); }
    void set(int column, bool ascending) {
        column_.store(column);
        ascending_.store(ascending);
    }
    // The same column again turns the direction; another column keeps it.
    void selectColumn(int column) {
        if (column == column_.load())
            ascending_.store(!ascending_.load());
        else
            column_.store(column);
    }
    // The arrow image of the column's header: up while ascending, down while descending, nothing
    // for a column the list is not sorted by.
    std::wstring arrowHtml(int column) const {
        if (column != column_.load()) return std::wstring();
        return ascending_.load() ? L"<img border=\"0\" src=\"sort_arrow_up.gif\">"
                                 : L"<img border=\"0\" src=\"sort_arrow_down.gif\">";
    }

private:
    std::atomic<int> column_;
    std::atomic<bool> ascending_;
};

// -1, 0 or 1 as the keys order; the comparators of the lists are built from these.
template <class Key>
int compareKeys(const Key& a, const Key& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace tray
