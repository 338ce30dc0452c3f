/*
 * Builds Windows resource data as byte strings: VS_VERSIONINFO trees made of nodes that each carry
 * their own length, icon groups split out of an icon file, and a resource section that indexes
 * resources by type, id and language. Every field is little-endian. It is appended with
 * append16/append32, or patched in place with put16/put32 once a length or offset is known.
 * versionResource and iconGroup produce bytes that go into Resource values. resourceSection takes
 * all of them at once: it sizes the directories and data entries first, fills them in, then
 * appends the data.
 */
#include "ResourceWriter.h"

#include <map>

#include "os/ByteOrder.h"

namespace os::resources {

namespace {

// Values that fixedFileInfo writes into the fixed file information.
constexpr std::uint32_t VERSION_SIGNATURE = 0xFEEF04BD;
constexpr std::uint32_t VERSION_STRUCTURE = 0x00010000;
constexpr std::uint32_t VERSION_FLAGS_MASK = 0x3F;
constexpr std::uint32_t VOS_NT_WINDOWS32 = 0x00040004;
constexpr std::uint32_t VFT_APP = 1;
constexpr std::uint16_t TEXT_VALUE = 1;
constexpr std::uint16_t BINARY_VALUE = 0;

// High bit of a directory entry's target: when set, the low bits are a subdirectory's offset in
// the section; when clear, they are a data entry's offset.
constexpr std::uint32_t SUBDIRECTORY = 0x80000000;
// Sizes in bytes of a directory's header, of each of its entries and of each data entry;
// resourceSection derives every offset from them.
constexpr std::size_t DIRECTORY_HEADER = 16;
constexpr std::size_t DIRECTORY_ENTRY = 8;
constexpr std::size_t DATA_ENTRY = 16;

// An icon file starts with a reserved word, type 1 and an image count, then has one 16-byte entry
// per image with the image's byte size at +8 and its file offset at +12.
constexpr std::uint16_t ICON_FILE_TYPE = 1;
constexpr std::size_t ICON_FILE_HEADER = 6;
constexpr std::size_t ICON_FILE_ENTRY = 16;

// No bounds check here: iconGroup checks the file's size before each read.
std::uint32_t load16(const std::string& in, std::size_t at) { return os::loadWord(in.data() + at); }

std::uint32_t load32(const std::string& in, std::size_t at) { return os::loadDword(in.data() + at); }

void append16(std::string& out, std::uint32_t value) { os::appendLittleEndian(out, static_cast<std::uint16_t>(value)); }

void append32(std::string& out, std::uint32_t value) { os::appendLittleEndian(out, value); }

// Zero bytes up to the next multiple of 4, e.g. size 13 gets 3 bytes and becomes 16, while size 16
// gets none.
void pad4(std::string& out) { out.append((4 - out.size() % 4) % 4, '\0'); }

// UTF-16LE with the terminator; characters above U+FFFF as surrogate pairs.
std::string utf16z(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        auto code = static_cast<std::uint32_t>(c);
        if (code > 0xFFFF) {
            code -= 0x10000;
            append16(out, 0xD800 + (code >> 10));
            append16(out, 0xDC00 + (code & 0x3FF));
        } else {
            append16(out, code);
        }
    }
    append16(out, 0);
    return out;
}

// One node: header, key, value and children, each part starting on a 4-byte boundary.
std::string node(const std::wstring& key, std::uint16_t type, const std::string& value, std::uint16_t valueLength,
                 const std::vector<std::string>& children) {
    // The 6 header bytes (length, value length, type) are left zero and patched once the whole
    // node is built.
    std::string out(6, '\0');
    out += utf16z(key);
    pad4(out);
    out += value;
    for (const std::string& child : children) {
        pad4(out);
        out += child;
    }
    // The length covers the header, key, value and children, but no padding after the last part.
    put16(out, 0, static_cast<std::uint32_t>(out.size()));
    put16(out, 2, valueLength);
    put16(out, 4, type);
    return out;
}

std::string textNode(const std::wstring& key, const std::wstring& text) {
    std::string value = utf16z(text);
    // A text value's length counts UTF-16 units with the terminator, e.g. "1.0" gives 4, while
    // binary nodes pass a byte count.
    return node(key, TEXT_VALUE, value, static_cast<std::uint16_t>(value.size() / 2), {});
}

// Four lowercase hex digits, most significant first: 0x409 gives "0409", 1200 gives "04b0".
std::wstring hex4(std::uint16_t value) {
    static const wchar_t* digits = L"0123456789abcdef";
    std::wstring out;
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
    return out;
}

// 52 bytes: signature and structure version, four version DWORDs, then seven DWORDs of mask,
// flags, OS, type, subtype and date.
std::string fixedFileInfo(const VersionNumber& file, const VersionNumber& product) {
    std::string out;
    append32(out, VERSION_SIGNATURE);
    append32(out, VERSION_STRUCTURE);
    // Each version takes two DWORDs of two parts each, the more significant part in the high word.
    for (const VersionNumber* version : {&file, &product}) {
        append16(out, (*version)[1]);
        append16(out, (*version)[0]);
        append16(out, (*version)[3]);
        append16(out, (*version)[2]);
    }
    append32(out, VERSION_FLAGS_MASK);
    append32(out, 0);  // flags: a release
    append32(out, VOS_NT_WINDOWS32);
    append32(out, VFT_APP);
    append32(out, 0);  // subtype
    append32(out, 0);  // date
    append32(out, 0);
    return out;
}

}  // namespace

// `at + 2` (or `at + 4` for put32) must not exceed out.size(); only the low 16 bits of `value` are
// kept.
void put16(std::string& out, std::size_t at, std::uint32_t value) {
    os::storeLittleEndian(&out[at], static_cast<std::uint16_t>(value));
}

void put32(std::string& out, std::size_t at, std::uint32_t value) { os::storeLittleEndian(&out[at], value); }

std::string versionResource(const VersionNumber& fileVersion, const VersionNumber& productVersion,
                            const std::vector<VersionStringTable>& tables) {
    std::vector<std::string> stringTables;
    std::string translations;
    // Each table gives a string-table child and a 4-byte language/code page pair in Translation,
    // in the same order.
    for (const VersionStringTable& table : tables) {
        std::vector<std::string> strings;
        for (const auto& [name, text] : table.values) strings.push_back(textNode(name, text));
        // The table's key joins language and code page, e.g. "040904b0"; the table node itself has
        // no value.
        stringTables.push_back(node(hex4(table.language) + hex4(table.codePage), TEXT_VALUE, "", 0, strings));
        append16(translations, table.language);
        append16(translations, table.codePage);
    }
    // Translation is binary, so its value length is in bytes: 4 per table.
    std::string var =
        node(L"Translation", BINARY_VALUE, translations, static_cast<std::uint16_t>(translations.size()), {});
    std::string fixed = fixedFileInfo(fileVersion, productVersion);
    return node(
        L"VS_VERSION_INFO", BINARY_VALUE, fixed, static_cast<std::uint16_t>(fixed.size()),
        {node(L"StringFileInfo", TEXT_VALUE, "", 0, stringTables), node(L"VarFileInfo", TEXT_VALUE, "", 0, {var})});
}

bool iconGroup(const std::string& iconFile, std::uint16_t groupId, std::uint16_t firstId, std::uint16_t language,
               std::vector<Resource>& out) {
    // A file too short for its header, or whose reserved word or type differs, is refused before
    // any resource is added.
    if (iconFile.size() < ICON_FILE_HEADER || load16(iconFile, 0) != 0 || load16(iconFile, 2) != ICON_FILE_TYPE)
        return false;
    const std::uint32_t count = load16(iconFile, 4);
    // count is at most 65535, so count*16 cannot overflow; every entry must lie inside the file.
    if (count == 0 || iconFile.size() < ICON_FILE_HEADER + count * ICON_FILE_ENTRY) return false;
    std::string group;
    append16(group, 0);
    append16(group, ICON_FILE_TYPE);
    append16(group, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = ICON_FILE_HEADER + i * ICON_FILE_ENTRY;
        const std::uint32_t size = load32(iconFile, entry + 8);
        const std::uint32_t offset = load32(iconFile, entry + 12);
        // Written so that no sum can overflow: with a 1000-byte file, offset 900 and size 200 are
        // refused because 200 > 100.
        if (offset > iconFile.size() || size > iconFile.size() - offset) return false;
        const auto id = static_cast<std::uint16_t>(firstId + i);
        // Images are pushed as they are checked, so a false return on a later entry leaves the
        // earlier RT_ICON entries in `out`.
        out.push_back(Resource{RT_ICON, id, language, iconFile.substr(offset, size)});
        // The group's entry is the file's entry with the image's id in place of its offset.
        group += iconFile.substr(entry, 12);
        append16(group, id);
    }
    // The group is 6 header bytes plus 14 bytes per image.
    out.push_back(Resource{RT_GROUP_ICON, groupId, language, group});
    return true;
}

std::string resourceSection(std::vector<Resource> resources, std::uint32_t sectionAddress) {
    // Types, then ids, then languages, each in ascending order, as the loader's searches expect.
    std::map<std::uint16_t, std::map<std::uint16_t, std::map<std::uint16_t, const Resource*>>> tree;
    // A later resource with the same type, id and language replaces an earlier one in the tree.
    for (const Resource& resource : resources) tree[resource.type][resource.id][resource.language] = &resource;

    // Where each part goes: the directories level by level, the data entries, the data.
    std::size_t directories = DIRECTORY_HEADER + tree.size() * DIRECTORY_ENTRY;
    // Example: icons 1 and 2 of type 3 plus group 1 and version 1, one language each: 40 + (32+48)
    // + 48 + 48 = 216 bytes of directories.
    for (const auto& [type, ids] : tree) {
        directories += DIRECTORY_HEADER + ids.size() * DIRECTORY_ENTRY;
        for (const auto& [id, languages] : ids) directories += DIRECTORY_HEADER + languages.size() * DIRECTORY_ENTRY;
    }
    // Directories and data entries start zeroed; the data is appended after them as the walk below
    // reaches it.
    std::string section(directories + resources.size() * DATA_ENTRY, '\0');
    std::size_t nextDirectory = 0;
    std::size_t nextDataEntry = directories;

    // Hands out directory space in call order, so each type's directory is followed by its ids'
    // directories; the last call ends exactly at `directories`.
    auto directory = [&](std::size_t entries) {
        const std::size_t at = nextDirectory;
        // The named-entry count at +12 stays zero.
        put16(section, at + 14, static_cast<std::uint32_t>(entries));  // all by id, none by name
        nextDirectory += DIRECTORY_HEADER + entries * DIRECTORY_ENTRY;
        return at;
    };
    auto entry = [&](std::size_t directoryAt, std::size_t index, std::uint32_t id, std::uint32_t target) {
        const std::size_t at = directoryAt + DIRECTORY_HEADER + index * DIRECTORY_ENTRY;
        put32(section, at, id);
        put32(section, at + 4, target);
    };

    const std::size_t root = directory(tree.size());
    std::size_t typeIndex = 0;
    for (const auto& [type, ids] : tree) {
        const std::size_t typeDirectory = directory(ids.size());
        entry(root, typeIndex++, type, SUBDIRECTORY | static_cast<std::uint32_t>(typeDirectory));
        std::size_t idIndex = 0;
        for (const auto& [id, languages] : ids) {
            const std::size_t idDirectory = directory(languages.size());
            entry(typeDirectory, idIndex++, id, SUBDIRECTORY | static_cast<std::uint32_t>(idDirectory));
            std::size_t languageIndex = 0;
            for (const auto& [language, resource] : languages) {
                // The first datum is already aligned, since the directories and data entries are
                // multiples of 8 bytes.
                pad4(section);
                // The data entry's first word is the datum's address, its second the datum's size;
                // its code page and reserved words stay zero.
                put32(section, nextDataEntry, sectionAddress + static_cast<std::uint32_t>(section.size()));
                put32(section, nextDataEntry + 4, static_cast<std::uint32_t>(resource->bytes.size()));
                // A language entry points at its data entry, without the subdirectory bit.
                entry(idDirectory, languageIndex++, language, static_cast<std::uint32_t>(nextDataEntry));
                nextDataEntry += DATA_ENTRY;
                section += resource->bytes;
            }
        }
    }
    return section;
}

}  // namespace os::resources
