/*
 * Builds a threat's fallback description from a message text and a string of the shared resource
 * library.
 */
#include "reader/ThreatTexts.h"

#include "foundation/TrayTexts.h"
#include "os/Resources.h"

namespace tray {

std::wstring defaultThreatDescription(const std::wstring& shownName, os::HMODULE sharedResources) {
    std::wstring insert;
    const wchar_t* text = nullptr;
    if (sharedResources != nullptr) {
        // A buffer size of 0 makes LoadStringW return a read-only pointer into the resource,
        // without a terminator, so the returned length bounds the copy.
        const int length = os::LoadStringW(sharedResources, RESOURCE_DESCRIPTION_INSERT, reinterpret_cast<wchar_t*>(&text), 0);
        if (length > 0 && text != nullptr) insert.assign(text, static_cast<std::size_t>(length));
    }
    return formatMessageText(MSG_DEFAULT_DESCRIPTION, {shownName, insert});
}

}  // namespace tray
