#include "resources/VersionResourceReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "foundation/UniqueFd.h"
#include "os/ByteOrder.h"
#include "os/Errors.h"

namespace os::detail {

namespace {

constexpr std::uint16_t DOS_SIGNATURE = 0x5A4D;  // "MZ"
constexpr std::uint32_t PE_SIGNATURE = 0x00004550;  // "PE\0\0"
constexpr std::uint32_t DOS_HEADER_SIZE = 64;
constexpr std::uint32_t NEW_HEADER_OFFSET_FIELD = 0x3C;
constexpr std::uint32_t FILE_HEADER_SIZE = 24;  // signature and COFF file header
constexpr std::uint16_t PE32_MAGIC = 0x10B;
constexpr std::uint16_t PE32_PLUS_MAGIC = 0x20B;
// Offsets of NumberOfRvaAndSizes and of the data directories in the optional header.
constexpr std::uint32_t PE32_DIRECTORY_COUNT = 92;
constexpr std::uint32_t PE32_PLUS_DIRECTORY_COUNT = 108;
constexpr std::uint32_t RESOURCE_DIRECTORY_INDEX = 2;
constexpr std::uint32_t DATA_DIRECTORY_SIZE = 8;
constexpr std::uint32_t SECTION_HEADER_SIZE = 40;
constexpr std::uint32_t RESOURCE_DIRECTORY_HEADER_SIZE = 16;
constexpr std::uint32_t RESOURCE_ENTRY_SIZE = 8;
constexpr std::uint32_t RESOURCE_DATA_ENTRY_SIZE = 16;
constexpr std::uint32_t HIGH_BIT = 0x80000000;
constexpr std::uint32_t RT_VERSION = 16;
// A version resource measures itself in 16 bits; nothing past that can belong to it.
constexpr std::uint32_t MAX_VERSION_RESOURCE = 0xFFFF;

// A program built for the machine is a host (ELF, little-endian) program. Its resources are the
// section ".rsrc" that the build puts into it (oslayer/tools/resources), laid out as a PE image's
// resource section that lies at address 0: the addresses its data entries give are offsets in it.
constexpr unsigned char ELF_SIGNATURE[] = {0x7F, 'E', 'L', 'F'};
constexpr std::uint32_t ELF_IDENTITY_SIZE = 16;
constexpr unsigned char ELF_CLASS_32 = 1;
constexpr unsigned char ELF_CLASS_64 = 2;
constexpr unsigned char ELF_LITTLE_ENDIAN = 1;
constexpr char RESOURCE_SECTION_NAME[] = ".rsrc";
// The section names of a program, read whole; a program's are a few hundred bytes.
constexpr std::uint64_t MAX_SECTION_NAMES = 0x100000;

class ImageFile {
public:
    DWORD open(const std::string& path) {
        fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd_) return errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        struct stat info;
        if (fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) return ERROR_ACCESS_DENIED;
        size_ = static_cast<std::uint64_t>(info.st_size);
        return ERROR_SUCCESS;
    }

    // Exactly `count` bytes at `offset`, or false when the file does not hold them.
    bool read(std::uint64_t offset, std::uint32_t count, std::vector<unsigned char>& out) const {
        if (offset > size_ || count > size_ - offset) return false;
        out.resize(count);
        std::size_t done = 0;
        while (done < count) {
            ssize_t n = pread(fd_.get(), out.data() + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    UniqueFd fd_;
    std::uint64_t size_ = 0;
};

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// Where an image keeps its resources: the resource directory's address and size, and the sections
// that map addresses to the file.
struct ResourcePlace {
    std::vector<Section> sections;
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

// The section whose raw data holds the byte at relative virtual address `rva`.
const Section* sectionOf(const std::vector<Section>& sections, std::uint32_t rva) {
    for (const Section& s : sections)
        if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize) return &s;
    return nullptr;
}

// Where `count` bytes at `rva` lie in the file, when one section's raw data holds all of them.
std::optional<std::uint64_t> fileOffsetOf(const std::vector<Section>& sections, std::uint32_t rva, std::uint32_t count) {
    const Section* s = sectionOf(sections, rva);
    if (s == nullptr) return std::nullopt;
    const std::uint32_t into = rva - s->virtualAddress;
    if (count > s->rawSize - into) return std::nullopt;
    return std::uint64_t{s->rawOffset} + into;
}

// The resource section: directory offsets are relative to its start and must stay inside it.
class ResourceSection {
public:
    ResourceSection(const ImageFile& file, std::uint64_t start, std::uint32_t size) : file_(file), start_(start), size_(size) {}

    bool read(std::uint32_t offset, std::uint32_t count, std::vector<unsigned char>& out) const {
        if (offset > size_ || count > size_ - offset) return false;
        return file_.read(start_ + offset, count, out);
    }

    struct Entry {
        std::uint32_t name;    // an id, or HIGH_BIT plus the offset of a name string
        std::uint32_t target;  // HIGH_BIT plus a subdirectory's offset, or a data entry's offset
    };

    // The entries of the directory at `offset`: named entries first, then those with an id.
    bool entries(std::uint32_t offset, std::vector<Entry>& out) const {
        std::vector<unsigned char> header;
        if (!read(offset, RESOURCE_DIRECTORY_HEADER_SIZE, header)) return false;
        std::uint32_t count = std::uint32_t{loadWord(&header[12])} + loadWord(&header[14]);
        std::vector<unsigned char> raw;
        if (!read(offset + RESOURCE_DIRECTORY_HEADER_SIZE, count * RESOURCE_ENTRY_SIZE, raw)) return false;
        out.clear();
        for (std::uint32_t i = 0; i < count; ++i)
            out.push_back(Entry{loadDword(&raw[i * RESOURCE_ENTRY_SIZE]), loadDword(&raw[i * RESOURCE_ENTRY_SIZE + 4])});
        return true;
    }

private:
    const ImageFile& file_;
    std::uint64_t start_;
    std::uint32_t size_;
};

bool isDirectory(const ResourceSection::Entry& e) { return (e.target & HIGH_BIT) != 0; }

// A PE image's headers up to the resource section: the sections and the resource directory's place.
bool readPeResources(const ImageFile& file, ResourcePlace& place) {
    std::vector<unsigned char> bytes;
    if (!file.read(0, DOS_HEADER_SIZE, bytes) || loadWord(&bytes[0]) != DOS_SIGNATURE) return false;
    const std::uint32_t peOffset = loadDword(&bytes[NEW_HEADER_OFFSET_FIELD]);
    if (!file.read(peOffset, FILE_HEADER_SIZE, bytes) || loadDword(&bytes[0]) != PE_SIGNATURE) return false;
    const std::uint16_t sectionCount = loadWord(&bytes[6]);
    const std::uint16_t optionalSize = loadWord(&bytes[20]);

    const std::uint64_t optionalOffset = std::uint64_t{peOffset} + FILE_HEADER_SIZE;
    if (!file.read(optionalOffset, optionalSize, bytes) || optionalSize < 2) return false;
    const std::uint16_t magic = loadWord(&bytes[0]);
    std::uint32_t countField;
    if (magic == PE32_MAGIC)
        countField = PE32_DIRECTORY_COUNT;
    else if (magic == PE32_PLUS_MAGIC)
        countField = PE32_PLUS_DIRECTORY_COUNT;
    else
        return false;
    const std::uint32_t directory = countField + 4 + RESOURCE_DIRECTORY_INDEX * DATA_DIRECTORY_SIZE;
    if (directory + DATA_DIRECTORY_SIZE > optionalSize || loadDword(&bytes[countField]) <= RESOURCE_DIRECTORY_INDEX)
        return false;
    place.rva = loadDword(&bytes[directory]);
    place.size = loadDword(&bytes[directory + 4]);
    if (place.rva == 0) return false;  // no resource directory

    if (!file.read(optionalOffset + optionalSize, std::uint32_t{sectionCount} * SECTION_HEADER_SIZE, bytes)) return false;
    place.sections.clear();
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const unsigned char* s = &bytes[i * SECTION_HEADER_SIZE];
        place.sections.push_back(Section{loadDword(s + 12), loadDword(s + 16), loadDword(s + 20)});
    }
    return true;
}

// Where an ELF file of one class keeps the fields this reader needs: in its header, the section
// headers' offset, entry size and count and the index of the section of names; in a section header,
// the section's offset and size. Addresses and sizes are 4 or 8 bytes wide.
struct ElfLayout {
    bool wide;
    std::uint32_t headerSize, tableOffsetField, entrySizeField, countField, namesIndexField;
    std::uint32_t entrySize, offsetField, sizeField;
};
constexpr ElfLayout ELF32{false, 52, 0x20, 0x2E, 0x30, 0x32, 40, 16, 20};
constexpr ElfLayout ELF64{true, 64, 0x28, 0x3A, 0x3C, 0x3E, 64, 24, 32};

std::uint64_t loadAddress(const ElfLayout& layout, const unsigned char* at) {
    return layout.wide ? loadLittleEndian<std::uint64_t>(at) : loadDword(at);
}

// The ".rsrc" section of a host program, as one section at address 0.
bool readElfResources(const ImageFile& file, const std::vector<unsigned char>& identity, ResourcePlace& place) {
    const ElfLayout* layout = identity[4] == ELF_CLASS_64 ? &ELF64 : identity[4] == ELF_CLASS_32 ? &ELF32 : nullptr;
    std::vector<unsigned char> header;
    if (layout == nullptr || identity[5] != ELF_LITTLE_ENDIAN || !file.read(0, layout->headerSize, header))
        return false;
    const std::uint64_t tableOffset = loadAddress(*layout, &header[layout->tableOffsetField]);
    const std::uint32_t entrySize = loadWord(&header[layout->entrySizeField]);
    const std::uint32_t count = loadWord(&header[layout->countField]);
    const std::uint32_t namesIndex = loadWord(&header[layout->namesIndexField]);
    std::vector<unsigned char> table;
    if (entrySize < layout->entrySize || namesIndex >= count || !file.read(tableOffset, count * entrySize, table))
        return false;
    auto field = [&](std::uint32_t index, std::uint32_t at) {
        return loadAddress(*layout, &table[index * entrySize + at]);
    };
    const std::uint64_t namesSize = field(namesIndex, layout->sizeField);
    std::vector<unsigned char> names;
    if (namesSize > MAX_SECTION_NAMES ||
        !file.read(field(namesIndex, layout->offsetField), static_cast<std::uint32_t>(namesSize), names))
        return false;
    const std::string wanted(RESOURCE_SECTION_NAME, sizeof RESOURCE_SECTION_NAME);  // with its terminator
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t name = loadDword(&table[i * entrySize]);
        if (name > names.size() || names.size() - name < wanted.size() ||
            !std::equal(wanted.begin(), wanted.end(), names.begin() + name))
            continue;
        const std::uint64_t offset = field(i, layout->offsetField);
        const std::uint64_t size = field(i, layout->sizeField);
        if (offset > UINT32_MAX || size == 0 || size > UINT32_MAX) return false;
        place.sections = {Section{0, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(offset)}};
        place.rva = 0;
        place.size = static_cast<std::uint32_t>(size);
        return true;
    }
    return false;
}

// A PE image's resources, or a host program's.
bool readResourcePlace(const ImageFile& file, ResourcePlace& place) {
    std::vector<unsigned char> identity;
    const bool elf = file.read(0, ELF_IDENTITY_SIZE, identity) &&
                     std::equal(std::begin(ELF_SIGNATURE), std::end(ELF_SIGNATURE), identity.begin());
    if (elf) return readElfResources(file, identity, place);
    return readPeResources(file, place);
}

// The data entry of the first version resource: type RT_VERSION, its first name, its first language.
bool findVersionEntry(const ResourceSection& resources, std::uint32_t& dataRva, std::uint32_t& dataSize) {
    std::vector<ResourceSection::Entry> entries;
    if (!resources.entries(0, entries)) return false;
    std::optional<std::uint32_t> names;
    for (const auto& e : entries)
        if (e.name == RT_VERSION && isDirectory(e)) names = e.target & ~HIGH_BIT;
    if (!names || !resources.entries(*names, entries) || entries.empty() || !isDirectory(entries[0])) return false;
    if (!resources.entries(entries[0].target & ~HIGH_BIT, entries) || entries.empty() || isDirectory(entries[0]))
        return false;
    std::vector<unsigned char> data;
    if (!resources.read(entries[0].target, RESOURCE_DATA_ENTRY_SIZE, data)) return false;
    dataRva = loadDword(&data[0]);
    dataSize = loadDword(&data[4]);
    return true;
}

}  // namespace

DWORD readVersionResource(const std::string& hostPath, std::vector<unsigned char>& resource) {
    ImageFile file;
    if (DWORD error = file.open(hostPath); error != ERROR_SUCCESS) return error;

    ResourcePlace place;
    if (!readResourcePlace(file, place) || place.size == 0) return ERROR_RESOURCE_DATA_NOT_FOUND;
    // The directory is read within the size the header gives it and within its section's raw data.
    const std::vector<Section>& sections = place.sections;
    const Section* section = sectionOf(sections, place.rva);
    if (section == nullptr) return ERROR_RESOURCE_DATA_NOT_FOUND;
    const std::uint32_t into = place.rva - section->virtualAddress;
    const ResourceSection resources(file, std::uint64_t{section->rawOffset} + into,
                                    std::min(place.size, section->rawSize - into));

    std::uint32_t dataRva = 0;
    std::uint32_t dataSize = 0;
    if (!findVersionEntry(resources, dataRva, dataSize)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (dataSize > MAX_VERSION_RESOURCE) dataSize = MAX_VERSION_RESOURCE;
    std::optional<std::uint64_t> data = fileOffsetOf(sections, dataRva, dataSize);
    if (!data || !file.read(*data, dataSize, resource)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    return ERROR_SUCCESS;
}

}  // namespace os::detail
