#pragma once
// The machine's drives and folders as a file chooser shows them to the person at the session's
// desktop. The desktop runs as the session's account, so the host's own checks of that account's
// rights decide what can be opened; on top of that a folder is reached only by names below a
// drive of the machine: no "." or "..", no host drive (Z:), and no link whose target lies outside
// its drive.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace os::desktop {

struct ChooserEntry {
    std::wstring name;  // as on disk
    bool folder = false;
    std::uint64_t size = 0;  // bytes, for files
};

struct ChooserFolder {
    std::wstring path;  // "C:\" or "C:\Program Files\Kwz", names as on disk
    std::vector<ChooserEntry> entries;  // folders first, then files, each by name
};

class ChooserFolders {
public:
    explicit ChooserFolders(std::string machineFolder) : machineFolder_(std::move(machineFolder)) {}

    // The machine's drives the person may open ("C:" ...), in letter order.
    std::vector<std::wstring> drives() const;
    // The folder `path` with its subfolders the account may open and the files the account may
    // read whose names match one of `patterns` (";"-separated, as "*.exe;*.com"), or the reason it
    // is refused.
    std::variant<ChooserFolder, std::string> open(const std::wstring& path, const std::wstring& patterns) const;

private:
    std::string machineFolder_;
};

// Whether `name` matches one of the ";"-separated `patterns` ("*" and "?", without regard to case;
// "*.*" matches every name, as on Windows).
bool matchesPatterns(const std::wstring& name, const std::wstring& patterns);

}  // namespace os::desktop
