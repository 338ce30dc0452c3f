#pragma once
// ICO files for the tests, made as icon editors make them: bitmap images (a device-independent
// bitmap with its colour table, colour rows and mask rows) or PNG images, behind the file's header
// and directory.
#include <string>
#include <vector>

#include "os/Types.h"

namespace testsupport {

// A real 48 by 48 PNG image, one colour.
std::string pngImage48();

// A bitmap image of `side` pixels square with `bitCount` bits per pixel.
std::string bitmapImage(int side, os::WORD bitCount);

struct IconFileImage {
    int side;            // pixels, 1 to 256
    os::WORD bitCount;
    std::string bytes;   // bitmapImage or a PNG
};
// An ICO file of these images, in this order.
std::string iconFile(const std::vector<IconFileImage>& images);

}  // namespace testsupport
