#pragma once
// The block GetFileVersionInfoW hands out: the raw version resource (a tree of nodes, each a
// header, a UTF-16 key, a value and children, every part aligned to 4 bytes), followed by a wide
// copy of its texts. The system reads texts as wchar_t, four bytes here, while the resource holds
// UTF-16; each text value at raw offset V is converted once, when the block is built, to the wide
// area at twice that offset, where it always fits.
#include <cstddef>
#include <string>
#include <vector>

#include "os/Types.h"

namespace os::detail {

// The resource, when its root node is well formed and named "VS_VERSION_INFO".
bool isVersionResource(const std::vector<unsigned char>& resource);

// The size of the block for a resource that isVersionResource accepted.
std::size_t versionBlockSize(const std::vector<unsigned char>& resource);

// Writes the block for that resource into `block` (versionBlockSize bytes).
void buildVersionBlock(const std::vector<unsigned char>& resource, unsigned char* block);

// The value at `path` in a block built above; false when no node has that path.
bool queryVersionBlock(const unsigned char* block, const std::wstring& path, void** value, UINT* length);

}  // namespace os::detail
