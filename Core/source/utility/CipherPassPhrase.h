#pragma once
#include <string>

namespace vq {

// The pass phrase the string cipher uses when it is given none. The installed configuration files
// and the agent's check of the shutdown password depend on its value.
const std::wstring& defaultCipherPassPhrase();

}  // namespace vq
