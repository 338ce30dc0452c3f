#include "resources/VersionBlock.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "os/Text.h"
#include "resources/LittleEndian.h"

namespace os::detail {

namespace {

constexpr std::size_t NODE_HEADER_SIZE = 6;  // wLength, wValueLength, wType
constexpr std::uint16_t TEXT_VALUE = 1;
constexpr const wchar_t* ROOT_KEY = L"VS_VERSION_INFO";
// Real resources nest four deep; the limit keeps a crafted one from recursing without end.
constexpr int MAX_DEPTH = 8;

std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// One node, all offsets from the start of the resource.
struct Node {
    std::size_t end;          // offset + wLength
    std::uint16_t type;
    std::wstring key;
    std::size_t valueOffset;
    std::size_t valueBytes;   // clipped to the node
    std::size_t childrenOffset;
};

// The node at `offset`, which must lie within `limit`; nothing when its header, key or length does
// not fit. A value longer than its node is clipped to it, as the version library tolerates.
std::optional<Node> parseNode(const unsigned char* data, std::size_t offset, std::size_t limit) {
    if (offset > limit || limit - offset < NODE_HEADER_SIZE) return std::nullopt;
    const std::size_t length = word(data + offset);
    if (length < NODE_HEADER_SIZE || length > limit - offset) return std::nullopt;
    Node node;
    node.end = offset + length;
    const std::uint16_t valueLength = word(data + offset + 2);
    node.type = word(data + offset + 4);

    std::size_t keyEnd = offset + NODE_HEADER_SIZE;
    while (true) {
        if (node.end - keyEnd < 2) return std::nullopt;  // no terminator inside the node
        if (word(data + keyEnd) == 0) break;
        keyEnd += 2;
    }
    const std::size_t keyStart = offset + NODE_HEADER_SIZE;
    node.key = fromUtf16le(data + keyStart, keyEnd - keyStart);

    node.valueOffset = std::min(align4(keyEnd + 2), node.end);
    const std::size_t wanted = node.type == TEXT_VALUE ? std::size_t{valueLength} * 2 : valueLength;
    node.valueBytes = std::min(wanted, node.end - node.valueOffset);
    node.childrenOffset = std::min(align4(node.valueOffset + node.valueBytes), node.end);
    return node;
}

// Calls `visit` with each child of `parent`, in order, until it returns false or a child is damaged.
template <class Visit>
void forEachChild(const unsigned char* data, const Node& parent, Visit visit) {
    std::size_t offset = parent.childrenOffset;
    while (std::optional<Node> child = parseNode(data, offset, parent.end)) {
        if (!visit(*child)) return;
        offset = align4(child->end);
    }
}

// The root node's length is the resource's.
std::size_t resourceSizeOf(const unsigned char* resource) { return word(resource); }

// Where the wide copy of the text at raw offset `offset` lies.
std::size_t wideOffset(std::size_t resourceSize, std::size_t offset) { return align4(resourceSize) + 2 * offset; }

void convertTexts(const unsigned char* data, unsigned char* block, std::size_t resourceSize, const Node& node,
                  int depth) {
    if (node.type == TEXT_VALUE && node.valueBytes > 0) {
        std::size_t units = 0;
        while (units * 2 < node.valueBytes && word(data + node.valueOffset + units * 2) != 0) ++units;
        std::wstring text = fromUtf16le(data + node.valueOffset, units * 2);
        std::memcpy(block + wideOffset(resourceSize, node.valueOffset), text.c_str(),
                    (text.size() + 1) * sizeof(wchar_t));
    }
    if (depth >= MAX_DEPTH) return;
    forEachChild(data, node, [&](const Node& child) {
        convertTexts(data, block, resourceSize, child, depth + 1);
        return true;
    });
}

}  // namespace

bool isVersionResource(const std::vector<unsigned char>& resource) {
    std::optional<Node> root = parseNode(resource.data(), 0, resource.size());
    return root && root->key == ROOT_KEY;
}

std::size_t versionBlockSize(const std::vector<unsigned char>& resource) {
    // The wide area is twice the resource, and one terminator more for a text at its very end.
    return align4(resourceSizeOf(resource.data())) * 3 + sizeof(wchar_t);
}

void buildVersionBlock(const std::vector<unsigned char>& resource, unsigned char* block) {
    const std::size_t rootSize = resourceSizeOf(resource.data());
    std::memset(block, 0, versionBlockSize(resource));
    std::memcpy(block, resource.data(), rootSize);
    if (std::optional<Node> root = parseNode(block, 0, rootSize)) convertTexts(block, block, rootSize, *root, 0);
}

bool queryVersionBlock(const unsigned char* block, const std::wstring& path, void** value, UINT* length) {
    const std::size_t resourceSize = resourceSizeOf(block);
    std::optional<Node> node = parseNode(block, 0, resourceSize);
    std::size_t start = 0;
    while (node && start < path.size()) {
        std::size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring key = path.substr(start, end - start);
        start = end + 1;
        if (key.empty()) continue;
        std::optional<Node> found;
        forEachChild(block, *node, [&](const Node& child) {
            if (!equalsNoCase(child.key, key)) return true;
            found = child;
            return false;
        });
        node = found;
    }
    if (!node) return false;

    if (node->type == TEXT_VALUE) {
        auto* text = reinterpret_cast<wchar_t*>(const_cast<unsigned char*>(block) + wideOffset(resourceSize, node->valueOffset));
        *value = text;
        *length = node->valueBytes == 0 ? 0 : static_cast<UINT>(std::wcslen(text) + 1);
    } else {
        *value = const_cast<unsigned char*>(block) + node->valueOffset;
        *length = static_cast<UINT>(node->valueBytes);
    }
    return true;
}

}  // namespace os::detail
