#pragma once
// The session's registered window messages (RegisterWindowMessageW): a table file in the session's
// folder, one name per line in the order registered, so a name's number is 0xC000 plus its line and
// stays the same for every process of the session and across restarts of its desktop. Names compare
// without regard to case; the first spelling registered is kept.
#include <cstdint>
#include <string>

namespace os::detail {

constexpr std::uint32_t FIRST_REGISTERED_MESSAGE = 0xC000;
constexpr std::uint32_t LAST_REGISTERED_MESSAGE = 0xFFFF;

// The number of `name`, registered now when it is new; 0 when the table is full. The table is
// read and extended under a lock of its file. Throws std::runtime_error when the file cannot be
// used, and for a line that is not a name written here.
std::uint32_t registeredMessageNumber(const std::string& sessionFolder, const std::wstring& name);

}  // namespace os::detail
