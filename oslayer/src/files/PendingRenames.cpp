#include "files/PendingRenames.h"

#include <optional>

#include "base/HostFiles.h"
#include "base/Machine.h"
#include "os/Errors.h"
#include "os/Text.h"

namespace os::detail {

namespace {

constexpr const char* PENDING_RENAMES_FILE = "pending-file-renames";
// Windows paths never hold control characters, so a tab separates source and target safely.
constexpr char FIELD_SEPARATOR = '\t';

std::optional<std::string> pendingRenamesFile() {
    std::optional<std::string> root = machineRootIfSet();
    if (!root) return std::nullopt;
    return *root + "/" + PENDING_RENAMES_FILE;
}

}  // namespace

DWORD recordPendingRename(const PendingRename& rename) {
    std::optional<std::string> file = pendingRenamesFile();
    if (!file) return ERROR_PATH_NOT_FOUND;
    return appendLine(*file, wideToUtf8(rename.source) + FIELD_SEPARATOR + wideToUtf8(rename.target) + "\n");
}

}  // namespace os::detail
