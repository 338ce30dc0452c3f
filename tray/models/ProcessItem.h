#pragma once
// One process the agent monitors, as the control centre's monitored page shows it.
#include <cstdint>
#include <string>

namespace tray {

struct ProcessItem {
    std::uint32_t processId = 0;
    std::uint64_t processTime = 0;  // FILETIME the agent sends with the id
    std::wstring name;              // image name, lower case
    std::wstring path;              // image path, lower case
    std::wstring characteristicsBits;
    bool allowed = false;
    bool flagged = false;
    std::wstring alternatePath;     // lower case when not empty
    std::wstring alternateName;     // its file name, lower case; empty without it
    std::wstring companyName;       // preferred to the file's own company
    std::uint32_t pendingAction = 0;  // 3 once a quarantine was asked for
    std::uint32_t checked = 0;
    bool stoppable = false;
    bool isProtected = false;

    // The alternate name or path when there is one, else the image's.
    std::wstring GetDisplayName() const;
    std::wstring GetDisplayPath() const;
};

}  // namespace tray
