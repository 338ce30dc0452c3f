#include "ProcessItem.h"

#include "DisplayTexts.h"

namespace tray {

std::wstring ProcessItem::GetDisplayName() const { return textOrFallback(alternateName, name); }

std::wstring ProcessItem::GetDisplayPath() const { return textOrFallback(alternatePath, path); }

}  // namespace tray
