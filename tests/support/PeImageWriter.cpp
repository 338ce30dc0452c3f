/*
 * Builds the bytes of small PE images for tests. versionResource hands the layer's version writer
 * zeros for both version numbers. peImage has resourceSection lay out one resource for the
 * section's RVA, pads it to a multiple of 0x200, and puts a 0x200-byte header block in front of
 * it. That block holds the MZ stub, the PE signature, the COFF and optional headers and one
 * section header. The file offset and RVA of the section are fixed, so the header fields and the
 * resource directory's own RVAs agree.
 */
#include "support/PeImageWriter.h"

namespace testsupport {

using os::resources::put16;
using os::resources::put32;

std::string versionResource(const std::vector<VersionStringTable>& tables) {
    const os::resources::VersionNumber none{};
    return os::resources::versionResource(none, none, tables);
}

std::string peImage(const std::string& resource, PeKind kind, std::uint16_t type) {
    constexpr std::uint32_t PE_OFFSET = 0x40;
    constexpr std::uint32_t SECTION_FILE_OFFSET = 0x200;
    constexpr std::uint32_t SECTION_RVA = 0x1000;
    const bool wide = kind == PeKind::Pe32Plus;
    // Both sizes cover an optional header that ends in 16 data directories of 8 bytes each.
    const std::uint32_t optionalSize = wide ? 240 : 224;

    // The resource section: three directory levels of one entry each, the data entry, the data.
    std::string rsrc = os::resources::resourceSection(
        {os::resources::Resource{type, 1, os::resources::LANGUAGE_ENGLISH_US, resource}}, SECTION_RVA);
    // The data directory gets the unpadded size; the section header below gets the padded one.
    const auto directorySize = static_cast<std::uint32_t>(rsrc.size());
    // Rounds up to the next multiple of 0x200. For example, 0x1A4 bytes become 0x200 and 0x201
    // bytes become 0x400.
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
    // The data directories follow the fixed fields of the optional header. The 4 bytes just before
    // them hold NumberOfRvaAndSizes.
    const std::uint32_t directories = optional + (wide ? 112 : 96);
    put32(image, directories - 4, 16);  // NumberOfRvaAndSizes
    // Each directory entry is 8 bytes: an RVA, then a size. Entry 2 is the one the PE format reads
    // as the resource directory.
    put32(image, directories + 2 * 8, SECTION_RVA);
    put32(image, directories + 2 * 8 + 4, directorySize);
    const std::uint32_t section = optional + optionalSize;
    // Overwrites 5 of the 8 zero bytes of the name field, so the name stays zero-padded and the
    // image keeps its length.
    image.replace(section, 5, ".rsrc");
    put32(image, section + 8, rawSize);
    put32(image, section + 12, SECTION_RVA);
    put32(image, section + 16, rawSize);
    put32(image, section + 20, SECTION_FILE_OFFSET);
    put32(image, section + 36, 0x40000040);  // initialised data, readable
    return image + rsrc;
}

}  // namespace testsupport
