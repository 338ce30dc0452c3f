#pragma once
// The identifiers of the message library's texts that the tray program's foundations read.
#include <cstdint>

namespace tray {

constexpr std::uint32_t MSG_ERROR_TEXT = 0x70003;        // inserts: the error code, the system's text
// Shown where a time is unknown and as a report that cannot be read: a wording that fits both.
constexpr std::uint32_t MSG_NOT_AVAILABLE = 0x70004;
constexpr std::uint32_t MSG_TWO_NAMES = 0x70039;         // inserts: a name, its fallback
constexpr std::uint32_t MSG_HELP_NOT_FOUND = 0x7003B;    // insert: the help file or viewer not found
constexpr std::uint32_t MSG_ENCODED_URL = 0x70122;       // insert: the encoded text
constexpr std::uint32_t MSG_APP_TITLE = 0x70139;         // the caption of the tray's boxes
constexpr std::uint32_t MSG_PUBLISHER_NAME = 0x7014A;    // insert: the publisher's name
constexpr std::uint32_t MSG_PUBLISHER_COMPANY = 0x7014B; // insert: the file's company
constexpr std::uint32_t MSG_VERSION_TEXT = 0x70168;      // insert: the build number
// The update-error dialog's sentences, each with the product's title as insert: the check failed or
// took too long, the download failed or took too long.
constexpr std::uint32_t MSG_UPDATE_CHECK_FAILED = 0x70008;
constexpr std::uint32_t MSG_UPDATE_DOWNLOAD_FAILED = 0x70009;

}  // namespace tray
