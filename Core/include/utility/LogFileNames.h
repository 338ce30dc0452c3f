#pragma once
// Names of the event-log files "UIEvent_<name>.log" in the product's log folder. The watcher writes
// and deletes them on requests that carry the name, the tray reads them, and both build the path
// with getLogFilePath, so a name can never lead outside the log folder.
#include <string>

namespace vq {

constexpr const wchar_t* LOG_FOLDER_NAME = L"log";
constexpr const wchar_t* UI_EVENT_FILE_KIND = L"UIEvent";
constexpr const wchar_t* LOG_FILE_EXTENSION = L"log";
// composeLogFileName with this name gives the pattern that lists every event-log file.
constexpr const wchar_t* ANY_LOG_NAME = L"*";

// The product's log folder: "log" below the configuration folder (getConfigurationDirectory), that
// is below the product's data folder when that folder is found and exists, else below the
// installation root.
void getLogDirectory(std::wstring& out);

// Appends kind + "_" + name + "." + extension to out. The name is not examined, so that the listing
// pattern can be built with ANY_LOG_NAME.
void composeLogFileName(const std::wstring& kind, const std::wstring& extension, const std::wstring& name,
                        std::wstring& out);

// A name that stays one file name inside the log folder: not empty, not "." or "..", and without
// "\", "/", ":", "*", "?", ".." or control characters.
bool isPlainLogName(const std::wstring& name);

// out = logDirectory + "\" + the composed file name, and true; false with out empty when the name is
// not plain. logDirectory is the product's log folder (getLogDirectory).
bool getLogFilePath(const std::wstring& logDirectory, const std::wstring& kind, const std::wstring& extension,
                    const std::wstring& name, std::wstring& out);

// The name part of an event-log file name found by listing with the pattern: the characters after
// "UIEvent_" and before ".log". False when the file name is too short to hold a name.
bool parseLogFileName(const std::wstring& fileName, std::wstring& name);

}  // namespace vq
