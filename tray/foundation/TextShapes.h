#pragma once
// Pieces of paths and shapes of texts as the dialogs show them.
#include <string>

namespace tray {

// The text after the last backslash; the whole text when there is none.
std::wstring getFileNamePart(const std::wstring& path);
// The text before the last backslash; empty when there is none.
std::wstring getFolderPart(const std::wstring& path);
// Converts in place with the system's case mapping and returns a copy.
std::wstring makeLower(std::wstring& text);
std::wstring makeUpper(std::wstring& text);
// A text of 120 characters or more cut into lines of 120, each full line ending in "\n"; shorter
// texts unchanged.
std::wstring breakLongText(const std::wstring& text);
// A text of 500 characters or more: its first 248 characters, "..." and its last 249.
std::wstring abbreviateText(const std::wstring& text);
// The low byte of each character, without conversion.
std::string wideToNarrowTruncate(const std::wstring& text);
// Who published the file, for the threat and process details: `publisher` gets message
// MSG_PUBLISHER_NAME with the name when one is given, else MSG_PUBLISHER_COMPANY with the company
// of the file's version resource when it has one; `description` gets its file description. Both
// are emptied first.
void splitPathForDisplay(const std::wstring& path, const std::wstring& name, std::wstring& publisher,
                         std::wstring& description);

}  // namespace tray
