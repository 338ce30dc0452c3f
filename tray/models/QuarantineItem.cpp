/*
 * Supplies the process-wide link mutex and the item's display names, which put the lead
 * executable's name first.
 */
#include "models/QuarantineItem.h"

#include "foundation/DisplayTexts.h"

namespace tray {

os::PlainMutex& quarantineDialogLinkLock() {
    // A function-local static, built once on first call.
    static os::PlainMutex lock;
    return lock;
}

std::wstring QuarantineItem::GetDisplayName() const { return textOrFallback(leadExecutableName, fileName); }

std::wstring QuarantineItem::GetDisplayNameAndPath() const { return formatTextWithFallback(leadExecutableName, fileName); }

}  // namespace tray
