#pragma once
// The product's configuration folder: its data folder when that is found and exists, else the
// installation root. The configuration files lie in its "config" sub-folder and the logs in its
// "log" sub-folder, so every reader of either finds them through this one rule.
#include <string>

namespace vq {

// out = the configuration folder. Looked up at each call, as the data folder is: the product's setup
// may make it while a program runs.
void getConfigurationDirectory(std::wstring& out);

}  // namespace vq
