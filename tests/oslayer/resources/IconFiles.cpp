/*
 * Builds ICO file contents in memory for the tests. bitmapImage lays out a 40-byte header, then a
 * colour table for depths up to 8 bits, then colour rows and mask rows. pngImage48 returns fixed
 * PNG bytes. iconFile writes a 6-byte header and one 16-byte directory entry per image, then
 * appends the images in the same order, with each entry's offset pointing at its image. All
 * multi-byte fields are stored little-endian.
 */
#include "oslayer/resources/IconFiles.h"

#include "os/ByteOrder.h"

namespace testsupport {

namespace {

constexpr std::size_t BITMAP_INFO_SIZE = 40;
constexpr std::size_t ICON_HEADER_SIZE = 6;
constexpr std::size_t ICON_ENTRY_SIZE = 16;

// Bitmap rows are padded to whole 32-bit words.
std::size_t rowBytes(int side, int bitCount) { return static_cast<std::size_t>((side * bitCount + 31) / 32 * 4); }

}  // namespace

std::string pngImage48() {
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x30, 0x00, 0x00, 0x00, 0x30, 0x08, 0x06, 0x00, 0x00, 0x00, 0x57, 0x02, 0xf9, 0x87, 0x00, 0x00, 0x00,
        0x46, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0xed, 0xcf, 0x01, 0x0d, 0x00, 0x20, 0x08, 0x00, 0x30, 0x24, 0x89,
        0xd1, 0x8c, 0x66, 0x53, 0x68, 0xc1, 0xc6, 0xf6, 0x37, 0xf8, 0xb9, 0xef, 0x57, 0x2c, 0x96, 0xb1, 0x9c, 0x80,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xc0, 0x9c, 0x06,
        0xad, 0x21, 0x02, 0x7f, 0xe5, 0xdd, 0xe6, 0x85, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
        0x60, 0x82,
    };
    return std::string(reinterpret_cast<const char*>(png), sizeof(png));
}

std::string bitmapImage(int side, os::WORD bitCount) {
    // Depths of 8 bits or fewer get 2^bitCount table entries of 4 bytes each. Deeper images have
    // no table.
    const std::size_t colours = bitCount <= 8 ? (std::size_t{1} << bitCount) : 0;
    const std::size_t pixels = rowBytes(side, bitCount) * static_cast<std::size_t>(side);
    const std::size_t mask = rowBytes(side, 1) * static_cast<std::size_t>(side);
    // A 32-pixel 8-bit image needs 40 + 256*4 + 32*32 + 4*32 = 2216 bytes. The zero fill leaves
    // every header field that is not stored below at 0.
    std::string image(BITMAP_INFO_SIZE + colours * 4 + pixels + mask, '\0');
    char* header = image.data();
    os::storeLittleEndian(header, static_cast<os::DWORD>(BITMAP_INFO_SIZE));
    os::storeLittleEndian(header + 4, static_cast<os::LONG>(side));
    os::storeLittleEndian(header + 8, static_cast<os::LONG>(2 * side));  // colour rows and mask rows
    os::storeLittleEndian(header + 12, os::WORD{1});
    os::storeLittleEndian(header + 14, bitCount);
    // This size field counts the colour rows and mask rows, not the header or the colour table.
    os::storeLittleEndian(header + 20, static_cast<os::DWORD>(pixels + mask));
    // A blue square: the colour table's first entry, or each pixel's blue byte.
    char* body = header + BITMAP_INFO_SIZE;
    if (colours != 0) body[0] = static_cast<char>(0xA0);
    else
        for (std::size_t at = 0; at < pixels; at += bitCount / 8) body[at] = static_cast<char>(0xA0);
    return image;
}

std::string iconFile(const std::vector<IconFileImage>& images) {
    std::string file(ICON_HEADER_SIZE + images.size() * ICON_ENTRY_SIZE, '\0');
    // Offset 0 stays 0. The type field 1 marks the file as an icon, and offset 4 holds the image
    // count.
    os::storeLittleEndian(file.data() + 2, os::WORD{1});
    os::storeLittleEndian(file.data() + 4, static_cast<os::WORD>(images.size()));
    // The first image starts right after the directory, at 6 + 16*n bytes.
    std::size_t offset = file.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        const IconFileImage& image = images[i];
        char* entry = file.data() + ICON_HEADER_SIZE + i * ICON_ENTRY_SIZE;
        // The width and height bytes cannot hold 256, so 256 is written as 0.
        entry[0] = entry[1] = static_cast<char>(image.side == 256 ? 0 : image.side);
        // An 8-bit image has a 256-entry table, but its count byte is 0 because 256 does not fit
        // in a byte.
        entry[2] = static_cast<char>(image.bitCount < 8 ? 1 << image.bitCount : 0);
        os::storeLittleEndian(entry + 4, os::WORD{1});
        os::storeLittleEndian(entry + 6, image.bitCount);
        os::storeLittleEndian(entry + 8, static_cast<os::DWORD>(image.bytes.size()));
        os::storeLittleEndian(entry + 12, static_cast<os::DWORD>(offset));
        offset += image.bytes.size();
    }
    // The images are appended in entry order, which keeps the running offsets stored above
    // correct.
    for (const IconFileImage& image : images) file += image.bytes;
    return file;
}

}  // namespace testsupport
