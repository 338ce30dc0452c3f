#pragma once
// The identifiers of the message library's texts that the list models write into their markup.
#include <cstdint>

namespace tray {

constexpr std::uint32_t MSG_DETAILS_HEADING = 0x70011;       // above the details of a row
constexpr std::uint32_t MSG_COMPANY_LINE = 0x70012;          // insert: the escaped company line
constexpr std::uint32_t MSG_PROCESS_ALLOWED = 0x70013;
constexpr std::uint32_t MSG_PROCESS_FLAGGED = 0x70014;
constexpr std::uint32_t MSG_PROCESS_PROTECTED = 0x7011A;
constexpr std::uint32_t MSG_DESCRIPTION_LINE = 0x7014C;      // insert: the escaped description

}  // namespace tray
