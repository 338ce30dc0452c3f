/*
 * Defines the constructors of the OS descriptor and the native service entry, and the descriptors
 * for four Windows versions, each with its version number and the x86 architecture.
 */
#include "platform/NativeServiceTables.h"

#include "platform/WindowsNames.h"

// The rows are generated from the reference data (NativeServiceRows.cpp).

namespace vq {

OsDescriptor::OsDescriptor(const wchar_t* osName, const wchar_t* version, const wchar_t* architecture)
    : osName(osName), version(version), architecture(architecture) {}

// The members are initialised in their declared order, so flag is set before group whatever the
// order of the list.
NativeServiceEntry::NativeServiceEntry(std::int32_t number, const wchar_t* name, std::int32_t group, std::uint8_t flag)
    : number(number), name(name), flag(flag), group(group) {}

// Namespace-scope constants; their construction order relative to statics in other files is
// unspecified.
const OsDescriptor windows2000Descriptor(WINDOWS_2000_NAME, L"5.0", X86_ARCHITECTURE);
const OsDescriptor windowsXpDescriptor(WINDOWS_XP_NAME, L"5.1", X86_ARCHITECTURE);
const OsDescriptor windows2003Descriptor(WINDOWS_2003_NAME, L"5.2", X86_ARCHITECTURE);
const OsDescriptor windowsVistaDescriptor(WINDOWS_VISTA_NAME, L"6.0", X86_ARCHITECTURE);

}  // namespace vq
