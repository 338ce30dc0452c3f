#pragma once
// The identifiers of the message library's texts that the removal and restoration reports show.
// The whole report when its document cannot be read is MSG_NOT_AVAILABLE.
#include <cstdint>

#include "foundation/TrayMessageIds.h"

namespace tray {

// Removal details.
constexpr std::uint32_t MSG_NO_REMOVAL_DETAILS = 0x70019;
constexpr std::uint32_t MSG_ONE_PROCESS_STOPPED = 0x7001A;
constexpr std::uint32_t MSG_PROCESSES_STOPPED = 0x7001B;        // insert: the count
constexpr std::uint32_t MSG_ONE_FILE_DELETED = 0x7001C;
constexpr std::uint32_t MSG_FILES_DELETED = 0x7001D;            // insert: the count
constexpr std::uint32_t MSG_ONE_REGISTRY_ENTRY_DELETED = 0x7001E;
constexpr std::uint32_t MSG_REGISTRY_ENTRIES_DELETED = 0x7001F; // insert: the count
constexpr std::uint32_t MSG_HEADING_PROCESS_STOPPED = 0x70020;
constexpr std::uint32_t MSG_HEADING_PROCESSES_STOPPED = 0x70021;
constexpr std::uint32_t MSG_HEADING_FILE_DELETED = 0x70022;
constexpr std::uint32_t MSG_HEADING_FILES_DELETED = 0x70023;
constexpr std::uint32_t MSG_HEADING_REGISTRY_ENTRY_DELETED = 0x70024;
constexpr std::uint32_t MSG_HEADING_REGISTRY_ENTRIES_DELETED = 0x70025;
constexpr std::uint32_t MSG_HEADING_PROCESSES_NOT_STOPPED = 0x70026;
constexpr std::uint32_t MSG_HEADING_FILES_NOT_DELETED = 0x70027;
constexpr std::uint32_t MSG_FAILURE_LINE = 0x7002D;             // insert: the error description
constexpr std::uint32_t MSG_PROCESS_ID_LINE = 0x7002E;          // insert: the process identifier
constexpr std::uint32_t MSG_PROCESS_STARTED_LINE = 0x7002F;     // insert: the local date and time
constexpr std::uint32_t MSG_SERVICES_REMOVED = 0x70030;
constexpr std::uint32_t MSG_SERVICE_NOT_REMOVED = 0x70031;      // inserts: description, service name
constexpr std::uint32_t MSG_REGISTRY_DELETED = 0x70032;
constexpr std::uint32_t MSG_REGISTRY_NOT_DELETED = 0x70033;
constexpr std::uint32_t MSG_CHARACTERISTICS = 0x70034;
constexpr std::uint32_t MSG_LOOKUP_LINK = 0x70123;              // insert: the escaped name

// Restoration details: the statistics line and the field lines, each with one insert.
constexpr std::uint32_t MSG_RESTORE_ERRORS = 0x700A8;
constexpr std::uint32_t MSG_RESTORE_WARNINGS = 0x700A9;
constexpr std::uint32_t MSG_FIELD_PATH = 0x700AD;
constexpr std::uint32_t MSG_FIELD_ARCHIVE_PATH = 0x700AE;
constexpr std::uint32_t MSG_FIELD_REASON = 0x700AF;
constexpr std::uint32_t MSG_FIELD_FILE_REASON = 0x700B2;
constexpr std::uint32_t MSG_FIELD_REGISTRY_ROOT = 0x700B5;
constexpr std::uint32_t MSG_FIELD_REGISTRY_KEY = 0x700B6;
constexpr std::uint32_t MSG_FIELD_REGISTRY_VALUE = 0x700B8;
constexpr std::uint32_t MSG_FIELD_NAME = 0x700BA;
// Restoration details: the headings of the blocks, each with the block's entries as its insert.
constexpr std::uint32_t MSG_BLOCK_FILES_RESTORED = 0x700AA;
constexpr std::uint32_t MSG_BLOCK_ERRORS = 0x700AB;
constexpr std::uint32_t MSG_BLOCK_ARCHIVES_NOT_OPENED = 0x700AC;
constexpr std::uint32_t MSG_BLOCK_SUBFILES_NOT_READ = 0x700B0;
constexpr std::uint32_t MSG_BLOCK_SUBFILES_NOT_OPENED = 0x700B1;
constexpr std::uint32_t MSG_BLOCK_FILES_NOT_WRITTEN = 0x700B3;
constexpr std::uint32_t MSG_BLOCK_FOLDERS_NOT_CREATED = 0x700B4;
constexpr std::uint32_t MSG_BLOCK_KEYS_NOT_RESTORED = 0x700B7;
constexpr std::uint32_t MSG_BLOCK_VALUES_NOT_RESTORED = 0x700B9;
constexpr std::uint32_t MSG_BLOCK_PRIVILEGES_NOT_ACQUIRED = 0x700BB;
constexpr std::uint32_t MSG_BLOCK_SERVICES_NOT_CONFIGURED = 0x700BC;
constexpr std::uint32_t MSG_BLOCK_SERVICES_NOT_CREATED = 0x700BD;
constexpr std::uint32_t MSG_BLOCK_SERVICES_NOT_STARTED = 0x700BE;
constexpr std::uint32_t MSG_BLOCK_REGISTRY_RESTORED = 0x700BF;
constexpr std::uint32_t MSG_BLOCK_FILES_EXISTING = 0x700C0;
constexpr std::uint32_t MSG_BLOCK_SERVICES_CREATED = 0x700C1;
constexpr std::uint32_t MSG_BLOCK_SERVICES_EXISTING = 0x700C2;
constexpr std::uint32_t MSG_BLOCK_SERVICES_STARTED = 0x700C3;
constexpr std::uint32_t MSG_BLOCK_KEYS_EXISTING = 0x7013A;

}  // namespace tray
