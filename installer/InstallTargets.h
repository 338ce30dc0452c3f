#pragma once
// The product's services and kernel drivers, one row per target of the installer's command line.
// Each is created as the name prefix chosen by the setup followed by the row's suffixes.
#include <cstddef>

#include "os/Types.h"

struct InstallTarget {
    const wchar_t* serviceSuffix;
    const wchar_t* displaySuffix;
    const wchar_t* dependencySuffix;  // null: depends on nothing
    os::DWORD startType;
    const wchar_t* description;
};

constexpr std::size_t INSTALL_TARGET_COUNT = 7;
extern const InstallTarget INSTALL_TARGETS[INSTALL_TARGET_COUNT];

// The targets the command line names by number.
constexpr int TARGET_FILTER = 1;
constexpr int TARGET_AGENT = 2;
constexpr int TARGET_TEST_FRAMEWORK = 3;
constexpr int TARGET_WATCHER = 4;
constexpr int TARGET_SHIM = 5;

// The longest name prefix: with the longest suffix a name has 77 characters.
constexpr std::size_t MAX_PREFIX_LENGTH = 64;

// Targets 2, 3 and 4 run as services of their own process; the others are kernel drivers.
bool isDriverTarget(int target);
