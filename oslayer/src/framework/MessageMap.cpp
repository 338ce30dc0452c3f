/*
 * Looks up a message's handler: each map's entries are searched in order and then its base map's,
 * and the first match wins, so a derived map overrides its base.
 */
#include "os/MessageMap.h"

namespace os {

bool MessageMapEntry::matches(UINT candidate, WPARAM wParam) const {
    // A registered-message entry reads its number through a pointer; a zero value means the
    // message is not yet registered and matches nothing.
    if (registeredMessage != nullptr) return *registeredMessage != 0 && *registeredMessage == candidate;
    if (message != candidate) return false;
    // For WM_COMMAND, the low word of wParam must equal the entry's id. For example, IDOK with any
    // notification code in the high word matches onCommand for IDOK.
    return message != WM_COMMAND || LOWORD(wParam) == commandId;
}

const MessageMapEntry* MessageMap::find(UINT message, WPARAM wParam) const {
    for (const MessageMap* map = this; map != nullptr; map = map->base_) {
        for (const MessageMapEntry* entry = map->begin_; entry != map->end_; ++entry) {
            if (entry->matches(message, wParam)) return entry;
        }
    }
    return nullptr;
}

}  // namespace os
