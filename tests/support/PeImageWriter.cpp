#include "support/PeImageWriter.h"

namespace testsupport {

namespace {

void put16(std::string& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::size_t at, std::uint32_t value) {
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

void append16(std::string& out, std::uint32_t value) {
    out.append(2, '\0');
    put16(out, out.size() - 2, value);
}

void append32(std::string& out, std::uint32_t value) {
    out.append(4, '\0');
    put32(out, out.size() - 4, value);
}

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
    std::string out(6, '\0');
    out += utf16z(key);
    pad4(out);
    out += value;
    for (const std::string& child : children) {
        pad4(out);
        out += child;
    }
    put16(out, 0, static_cast<std::uint32_t>(out.size()));
    put16(out, 2, valueLength);
    put16(out, 4, type);
    return out;
}

std::string textNode(const std::wstring& key, const std::wstring& text) {
    std::string value = utf16z(text);
    return node(key, 1, value, static_cast<std::uint16_t>(value.size() / 2), {});
}

std::string hex4(std::uint16_t value) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
    return out;
}

std::string fixedFileInfo() {
    std::string out;
    append32(out, 0xFEEF04BD);  // signature
    append32(out, 0x00010000);  // structure version
    for (int i = 0; i < 11; ++i) append32(out, 0);
    return out;
}

}  // namespace

std::string versionResource(const std::vector<VersionStringTable>& tables) {
    std::vector<std::string> stringTables;
    std::string translations;
    for (const VersionStringTable& table : tables) {
        std::vector<std::string> strings;
        for (const auto& [name, text] : table.values) strings.push_back(textNode(name, text));
        std::string key = hex4(table.language) + hex4(table.codePage);
        stringTables.push_back(node(std::wstring(key.begin(), key.end()), 1, "", 0, strings));
        append16(translations, table.language);
        append16(translations, table.codePage);
    }
    std::string var = node(L"Translation", 0, translations, static_cast<std::uint16_t>(translations.size()), {});
    std::string fixed = fixedFileInfo();
    return node(L"VS_VERSION_INFO", 0, fixed, static_cast<std::uint16_t>(fixed.size()),
                {node(L"StringFileInfo", 1, "", 0, stringTables), node(L"VarFileInfo", 1, "", 0, {var})});
}

std::string peImage(const std::string& resource, PeKind kind, std::uint32_t type) {
    constexpr std::uint32_t PE_OFFSET = 0x40;
    constexpr std::uint32_t SECTION_FILE_OFFSET = 0x200;
    constexpr std::uint32_t SECTION_RVA = 0x1000;
    const bool wide = kind == PeKind::Pe32Plus;
    const std::uint32_t optionalSize = wide ? 240 : 224;

    // The resource section: three directory levels of one entry each, the data entry, the data.
    std::string rsrc;
    auto directory = [&rsrc](std::uint32_t id, std::uint32_t target) {
        rsrc.append(12, '\0');
        append16(rsrc, 0);  // named entries
        append16(rsrc, 1);  // id entries
        append32(rsrc, id);
        append32(rsrc, target);
    };
    directory(type, 0x80000000 | 0x18);
    directory(1, 0x80000000 | 0x30);
    directory(0x409, 0x48);
    const std::uint32_t dataOffset = 0x58;
    append32(rsrc, SECTION_RVA + dataOffset);
    append32(rsrc, static_cast<std::uint32_t>(resource.size()));
    append32(rsrc, 0);
    append32(rsrc, 0);
    rsrc += resource;
    const auto rawSize = static_cast<std::uint32_t>((rsrc.size() + 0x1FF) & ~std::size_t{0x1FF});
    rsrc.resize(rawSize, '\0');

    std::string image(SECTION_FILE_OFFSET, '\0');
    put16(image, 0, 0x5A4D);  // "MZ"
    put32(image, 0x3C, PE_OFFSET);
    put32(image, PE_OFFSET, 0x00004550);  // "PE\0\0"
    const std::uint32_t coff = PE_OFFSET + 4;
    put16(image, coff, wide ? 0x8664 : 0x14C);
    put16(image, coff + 2, 1);  // sections
    put16(image, coff + 16, optionalSize);
    put16(image, coff + 18, wide ? 0x22 : 0x102);
    const std::uint32_t optional = coff + 20;
    put16(image, optional, wide ? 0x20B : 0x10B);
    const std::uint32_t directories = optional + (wide ? 112 : 96);
    put32(image, directories - 4, 16);  // NumberOfRvaAndSizes
    put32(image, directories + 2 * 8, SECTION_RVA);
    put32(image, directories + 2 * 8 + 4, static_cast<std::uint32_t>(dataOffset + resource.size()));
    const std::uint32_t section = optional + optionalSize;
    image.replace(section, 5, ".rsrc");
    put32(image, section + 8, rawSize);
    put32(image, section + 12, SECTION_RVA);
    put32(image, section + 16, rawSize);
    put32(image, section + 20, SECTION_FILE_OFFSET);
    put32(image, section + 36, 0x40000040);  // initialised data, readable
    return image + rsrc;
}

}  // namespace testsupport
