/*
 * Both display getters hand textOrFallback the alternate text first and the image's own as
 * fallback.
 */
#include "models/ProcessItem.h"

#include "foundation/DisplayTexts.h"

namespace tray {

std::wstring ProcessItem::GetDisplayName() const { return textOrFallback(alternateName, name); }

std::wstring ProcessItem::GetDisplayPath() const { return textOrFallback(alternatePath, path); }

}  // namespace tray
