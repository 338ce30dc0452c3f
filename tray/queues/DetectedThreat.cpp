/*
 * Display texts of a detected threat: each getter prefers the image's name or folder and falls
 * back to the file's; GetDisplayNames hands both names to formatTextWithFallback.
 */
#include "queues/DetectedThreat.h"

#include "foundation/DisplayTexts.h"

namespace tray {

std::wstring DetectedThreat::GetDisplayName() const { return textOrFallback(imageName, fileName); }

std::wstring DetectedThreat::GetDisplayFolder() const { return textOrFallback(imageFolder, folder); }

std::wstring DetectedThreat::GetDisplayNames() const { return formatTextWithFallback(imageName, fileName); }

}  // namespace tray
