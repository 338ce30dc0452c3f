#pragma once
// The folder of the event-log files: the product's data folder ("AppDataDirectory" under the
// product key) or, when that is not set or does not exist, the folder of the installed programs,
// followed by "\log". The watcher never creates it.
#include <string>

namespace watcher {

std::wstring watcherLogDirectory();

}  // namespace watcher
