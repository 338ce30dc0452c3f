#pragma once
// One item the user allowed, as the control centre's allowed page shows it and as trustee commands
// send it back to the agent.
#include <cstdint>
#include <string>

#include "foundation/DateTime.h"

namespace tray {

struct TrusteeItem {
    std::wstring id;            // unique in the list
    DateTime date;              // empty when the agent's text did not parse
    std::wstring name;          // file name of the lower-case path
    std::wstring path;          // lower case
    std::wstring receivedPath;  // as the agent sent it
    std::wstring user;
    std::uint32_t pendingAction = 0;  // 1 once its deletion was asked for
    std::uint32_t checked = 0;
    std::wstring idCopy;
    std::wstring keyText;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;

    // The caller holds the list's lock.
    std::wstring GetName() const { return name; }
    std::wstring GetPath() const { return path; }
    // The details of the row: a padded block with the heading and the item's link.
    void BuildDetailsHtml(std::wstring& out) const;
};

}  // namespace tray
