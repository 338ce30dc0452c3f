#pragma once
// The images of an ICO file: its directory, read and checked, and the image that suits a size best.
#include <cstddef>
#include <string>
#include <vector>

#include "os/Types.h"

namespace os::detail {

struct IconImage {
    int width = 0, height = 0;  // pixels
    unsigned bitCount = 0;      // colour depth, from the directory or else from the image itself
    bool png = false;           // a PNG image; otherwise a device-independent bitmap with its mask
    BYTE colorCount = 0;        // the directory entry's own fields, kept for a file of this image
    WORD planes = 0;
    WORD entryBitCount = 0;
    const char* data = nullptr;  // inside the file's bytes
    std::size_t size = 0;
};

// The images of `file`; false, with what is wrong, when it is no ICO file or an image lies outside
// it or is neither PNG nor bitmap.
bool readIconFile(const std::vector<char>& file, std::vector<IconImage>& images, std::string& problem);

// The image for cx by cy pixels: the least difference in width and height; between equals the
// larger image, then the one with more colours. `images` is not empty.
const IconImage& bestIconImage(const std::vector<IconImage>& images, int cx, int cy);

// The image as a file of its own: its PNG bytes, or an ICO file holding only this image.
std::vector<BYTE> iconImageFile(const IconImage& image);

}  // namespace os::detail
