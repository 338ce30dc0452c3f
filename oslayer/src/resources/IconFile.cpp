/*
 * Reads an ICO file's directory into IconImage records whose data points into the file's bytes, so
 * they stay usable only while that vector lives unchanged. Each image is checked to lie within the
 * file and to begin as a PNG or a bitmap. bestIconImage picks the image for a size, and
 * iconImageFile rebuilds a file holding that one image.
 */
#include "resources/IconFile.h"

#include <cstdlib>
#include <cstring>
#include <tuple>

#include "os/ByteOrder.h"

namespace os::detail {

namespace {

// The ICO file's header (ICONDIR) and each image's directory entry (ICONDIRENTRY).
constexpr std::size_t HEADER_SIZE = 6;
constexpr std::size_t ENTRY_SIZE = 16;
constexpr WORD ICON_FILE_TYPE = 1;
// A width or height of 0 in the directory stands for 256.
constexpr int LARGEST_SIDE = 256;
// A bitmap image starts with its BITMAPINFOHEADER; its colour depth lies at this offset.
constexpr std::size_t BITMAP_INFO_SIZE = 40;
constexpr std::size_t BITMAP_BIT_COUNT_OFFSET = 14;
constexpr unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned PNG_BIT_COUNT = 32;

// side(0) is 256 and side(48) is 48; iconImageFile writes 256 back as 0.
int side(unsigned char stored) { return stored == 0 ? LARGEST_SIDE : stored; }

}  // namespace

bool readIconFile(const std::vector<char>& file, std::vector<IconImage>& images, std::string& problem) {
    images.clear();
    const char* bytes = file.data();
    // The first word must be 0 and the second ICON_FILE_TYPE.
    if (file.size() < HEADER_SIZE || loadLittleEndian<WORD>(bytes) != 0 ||
        loadLittleEndian<WORD>(bytes + 2) != ICON_FILE_TYPE) {
        problem = "it is no ICO file (its header is not that of an icon)";
        return false;
    }
    const std::size_t count = loadLittleEndian<WORD>(bytes + 4);
    // Example: 3 images end the directory at 6 + 3 * 16 = 54 bytes, and no image may start before
    // that.
    const std::size_t directoryEnd = HEADER_SIZE + count * ENTRY_SIZE;
    if (count == 0 || file.size() < directoryEnd) {
        problem = count == 0 ? "the ICO file holds no image" : "the ICO file ends inside its directory";
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const char* entry = bytes + HEADER_SIZE + i * ENTRY_SIZE;
        IconImage image;
        image.width = side(static_cast<unsigned char>(entry[0]));
        image.height = side(static_cast<unsigned char>(entry[1]));
        image.colorCount = static_cast<BYTE>(entry[2]);
        image.planes = loadLittleEndian<WORD>(entry + 4);
        image.entryBitCount = loadLittleEndian<WORD>(entry + 6);
        image.size = loadLittleEndian<DWORD>(entry + 8);
        const std::size_t offset = loadLittleEndian<DWORD>(entry + 12);
        const std::string which = "image " + std::to_string(i + 1) + " of the ICO file";
        // Comparing against file.size() - offset only after checking offset keeps the sum from
        // overflowing; an empty image is refused too.
        if (image.size == 0 || offset < directoryEnd || offset > file.size() || image.size > file.size() - offset) {
            problem = which + " lies outside the file";
            return false;
        }
        image.data = bytes + offset;
        image.png = image.size >= sizeof(PNG_SIGNATURE) && std::memcmp(image.data, PNG_SIGNATURE, sizeof(PNG_SIGNATURE)) == 0;
        // A bitmap begins with its header's own size, which must be at least 40 so that the bit
        // count at offset 14 lies inside.
        if (!image.png && (image.size < BITMAP_INFO_SIZE || loadLittleEndian<DWORD>(image.data) < BITMAP_INFO_SIZE)) {
            problem = which + " is neither a PNG image nor a bitmap";
            return false;
        }
        // The directory's bit count wins; a 0 there falls back to 32 for a PNG or to the bitmap
        // header's count.
        image.bitCount = image.entryBitCount != 0 ? image.entryBitCount
                         : image.png             ? PNG_BIT_COUNT
                                                 : loadLittleEndian<WORD>(image.data + BITMAP_BIT_COUNT_OFFSET);
        images.push_back(image);
    }
    return true;
}

const IconImage& bestIconImage(const std::vector<IconImage>& images, int cx, int cy) {
    // Smaller is better: the difference, then the image's size and colours taken negatively.
    auto rank = [cx, cy](const IconImage& image) {
        // Example for 32 by 32: a 32x32 image scores difference 0 and beats a 48x48 one at 32;
        // between two 32x32 images of 8 and 32 bits, -32 is smaller, so the 32-bit one wins.
        return std::make_tuple(std::abs(image.width - cx) + std::abs(image.height - cy),
                               -image.width * image.height, -static_cast<long>(image.bitCount));
    };
    // front() needs a non-empty vector; the strict < keeps the earlier of two equal images.
    const IconImage* best = &images.front();
    for (const IconImage& image : images)
        if (rank(image) < rank(*best)) best = &image;
    return *best;
}

std::vector<BYTE> iconImageFile(const IconImage& image) {
    if (image.png) return std::vector<BYTE>(image.data, image.data + image.size);
    std::vector<BYTE> file(HEADER_SIZE + ENTRY_SIZE + image.size);
    BYTE* header = file.data();
    storeLittleEndian(header, WORD{0});
    storeLittleEndian(header + 2, ICON_FILE_TYPE);
    storeLittleEndian(header + 4, WORD{1});
    BYTE* entry = header + HEADER_SIZE;
    entry[0] = static_cast<BYTE>(image.width == LARGEST_SIDE ? 0 : image.width);
    entry[1] = static_cast<BYTE>(image.height == LARGEST_SIDE ? 0 : image.height);
    entry[2] = image.colorCount;
    entry[3] = 0;
    storeLittleEndian(entry + 4, image.planes);
    storeLittleEndian(entry + 6, image.entryBitCount);
    storeLittleEndian(entry + 8, static_cast<DWORD>(image.size));
    // The single image starts right after the header and entry, at byte 22.
    storeLittleEndian(entry + 12, static_cast<DWORD>(HEADER_SIZE + ENTRY_SIZE));
    std::memcpy(entry + ENTRY_SIZE, image.data, image.size);
    return file;
}

}  // namespace os::detail
