#pragma once
// Short (8.3) names. Windows gives every name that is not a valid 8.3 name a short alias in its
// folder ("Program Files" -> "PROGRA~1"). Host file systems have none, so the machine keeps them:
// a folder's names get their short names the first time one of them is needed, in the order of
// their bytes, each numbered after the short names already taken in that folder; they stay as
// long as the name exists, so every process of the machine sees the same short names.
// The table lives in the machine folder; without a machine, or when the table cannot be read,
// names have no short names, as on a Windows volume with 8.3 names switched off.
#include <map>
#include <string>

namespace os::detail {

// Whether a name is a valid 8.3 name by itself, so that it needs no short name.
bool isValidShortName(const std::wstring& name);

// The short names of the entries of a host folder that need one: host name -> short name.
std::map<std::string, std::wstring> shortNamesIn(const std::string& hostFolder);

// The entry of a host folder whose short name is `shortName` (compared without regard to case),
// or the empty text.
std::string entryWithShortName(const std::string& hostFolder, const std::wstring& shortName);

}  // namespace os::detail
