#pragma once
// The pass phrase the string cipher uses when it is given none. The installed configuration files
// and the agent's check of the shutdown password depend on its value, so it is a machine-wide
// setting shared with the agent: the value "CipherPassPhrase" (REG_SZ) under the agent service's
// Parameters key, which every account may read and only administrators write. When that value is
// missing or malformed (empty, or holding a character that is not printable ASCII), the built-in
// phrase holds. Read once per process, at first use. Never written to a log.
#include <string>

namespace vq {

constexpr const wchar_t* CIPHER_PASS_PHRASE_VALUE_NAME = L"CipherPassPhrase";

const std::wstring& defaultCipherPassPhrase();

}  // namespace vq
