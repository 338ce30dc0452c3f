/*
 * Tests icon loading from a library whose icon resource 150 is an ICO file built from
 * trayIconImages. The fixture writes that file and loads the library before each test, and frees
 * it afterwards. LoadImageW picks one image from the requested size and flags. describeIcon then
 * reports the shown size, the chosen image's size, whether it is a PNG, its bytes, and the library
 * and resource it came from. Icons from separate loads are distinct and die when destroyed, while
 * shared icons keep one handle that stays valid.
 */
#include <gtest/gtest.h>

#include <string>

#include "oslayer/resources/IconFiles.h"
#include "os/Errors.h"
#include "os/WindowResources.h"
#include "support/TemporaryMachine.h"

namespace {

using testsupport::bitmapImage;
using testsupport::iconFile;

// An icon as icon editors write one: small and large sizes, two colour depths at 32 pixels, a PNG
// image and the largest bitmap.
const std::vector<testsupport::IconFileImage>& trayIconImages() {
    // The vector is built once. The `image` indexes in the cases and PNG_IMAGE refer to this
    // order.
    static const std::vector<testsupport::IconFileImage> images = {
        {16, 32, bitmapImage(16, 32)}, {32, 8, bitmapImage(32, 8)},    {32, 32, bitmapImage(32, 32)},
        {48, 32, testsupport::pngImage48()}, {256, 32, bitmapImage(256, 32)},
    };
    return images;
}

constexpr int PNG_IMAGE = 3;

class IconResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.createFile("drive_c/Kwz/PanelShared.dll/icons/150.ico", iconFile(trayIconImages()));
        library = os::LoadLibraryW(L"C:\\Kwz\\PanelShared.dll");
        ASSERT_NE(library, nullptr) << os::GetLastError();
    }
    void TearDown() override { os::FreeLibrary(library); }

    // The handle goes into a UniqueIcon, and releasing it destroys the icon, as the test of
    // separate loads checks.
    os::UniqueIcon load(int cx, int cy, os::UINT flags) {
        return os::UniqueIcon(reinterpret_cast<os::HICON>(
            os::LoadImageW(library, os::MAKEINTRESOURCEW(150), os::IMAGE_ICON, cx, cy, flags)));
    }

    testsupport::TemporaryMachine machine;
    os::HMODULE library = nullptr;
};

TEST_F(IconResourceTest, TheImageThatSuitsTheSizeBestIsTaken) {
    struct Case {
        int cx, cy;
        os::UINT flags;
        int width, height;  // the size the icon is shown at
        int image;          // which of the file's images
    } cases[] = {
        {16, 16, os::LR_DEFAULTSIZE, 16, 16, 0},
        {32, 32, os::LR_DEFAULTSIZE, 32, 32, 2},  // of two 32-pixel images the one with more colours
        {20, 20, os::LR_DEFAULTCOLOR, 20, 20, 0},
        {24, 24, os::LR_DEFAULTCOLOR, 24, 24, 2},  // as near to 16 as to 32: the larger
        {40, 40, os::LR_DEFAULTCOLOR, 40, 40, 3},
        {200, 200, os::LR_DEFAULTCOLOR, 200, 200, 4},
        {0, 0, os::LR_DEFAULTSIZE, 32, 32, 2},    // the large icon size
        {0, 0, os::LR_DEFAULTCOLOR, 16, 16, 0},   // the size of the file's first image
        {0, 48, os::LR_DEFAULTSIZE, 32, 48, 3},
    };
    for (const Case& c : cases) {
        os::UniqueIcon icon = load(c.cx, c.cy, c.flags);
        ASSERT_TRUE(icon) << c.cx << " " << os::GetLastError();
        os::IconSnapshot shown;
        ASSERT_TRUE(os::describeIcon(icon.get(), shown));
        const testsupport::IconFileImage& expected = trayIconImages()[static_cast<std::size_t>(c.image)];
        EXPECT_EQ(shown.width, c.width) << c.cx;
        EXPECT_EQ(shown.height, c.height) << c.cy;
        EXPECT_EQ(shown.imageWidth, expected.side) << c.cx;
        EXPECT_EQ(shown.imageHeight, expected.side) << c.cx;
        // A bitmap comes as an ICO file of that one image, a PNG image as itself.
        const bool png = c.image == PNG_IMAGE;
        // The expected bytes are that one image as a single-image ICO file, or the raw PNG.
        const std::string alone = png ? expected.bytes : iconFile({expected});
        EXPECT_EQ(shown.png, png) << c.cx;
        EXPECT_TRUE(std::string(shown.bytes.begin(), shown.bytes.end()) == alone) << c.cx;
    }
}

TEST_F(IconResourceTest, AnIconKnowsItsLibraryAndResource) {
    os::UniqueIcon icon = load(16, 16, os::LR_DEFAULTSIZE);
    ASSERT_TRUE(icon);
    os::IconSnapshot shown;
    ASSERT_TRUE(os::describeIcon(icon.get(), shown));
    EXPECT_EQ(shown.library, L"C:\\Kwz\\PanelShared.dll");
    // The resource was named by an integer id, so the id is 150 and the name is empty.
    EXPECT_EQ(shown.resourceId, 150u);
    EXPECT_EQ(shown.resourceName, L"");
}

TEST_F(IconResourceTest, EachLoadIsAnIconOfItsOwnUntilDestroyed) {
    os::UniqueIcon first = load(16, 16, os::LR_DEFAULTSIZE);
    os::UniqueIcon second = load(16, 16, os::LR_DEFAULTSIZE);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    os::HICON gone = first.get();
    // After reset the old handle is unknown, so both describing it and destroying it again fail
    // with the invalid cursor handle error.
    first.reset();
    os::IconSnapshot shown;
    os::SetLastError(0);
    EXPECT_FALSE(os::describeIcon(gone, shown));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_CURSOR_HANDLE);
    os::SetLastError(0);
    EXPECT_FALSE(os::DestroyIcon(gone));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_CURSOR_HANDLE);
    EXPECT_TRUE(os::describeIcon(second.get(), shown));
}

TEST_F(IconResourceTest, ASharedIconIsTheSameHandleEachTimeAndStays) {
    os::HICON shared = os::LoadIconW(library, os::MAKEINTRESOURCEW(150));
    ASSERT_NE(shared, nullptr) << os::GetLastError();
    // A shared load returns the same handle, whatever size LoadImageW asks for. Its width of 32
    // shows the icon kept the default size from the first LoadIconW.
    EXPECT_EQ(os::LoadIconW(library, os::MAKEINTRESOURCEW(150)), shared);
    EXPECT_EQ(os::LoadImageW(library, os::MAKEINTRESOURCEW(150), os::IMAGE_ICON, 16, 16, os::LR_SHARED),
              reinterpret_cast<os::HANDLE>(shared));
    // DestroyIcon reports success on a shared icon, but the handle stays usable.
    EXPECT_TRUE(os::DestroyIcon(shared));
    os::IconSnapshot shown;
    ASSERT_TRUE(os::describeIcon(shared, shown));
    EXPECT_EQ(shown.width, 32);
    EXPECT_EQ(shown.imageWidth, 32);
}

TEST_F(IconResourceTest, OtherImageTypesFlagsAndSizesAreRefused) {
    struct Case {
        os::UINT type;
        int cx;
        os::UINT flags;
    } cases[] = {
        {os::IMAGE_BITMAP, 16, os::LR_DEFAULTSIZE},
        {os::IMAGE_CURSOR, 16, os::LR_DEFAULTSIZE},
        {os::IMAGE_ICON, 16, 0x0010},  // LR_LOADFROMFILE
        {os::IMAGE_ICON, -16, os::LR_DEFAULTSIZE},
    };
    for (const Case& c : cases) {
        // The last error is cleared each time so a stale value cannot satisfy the check.
        os::SetLastError(0);
        EXPECT_EQ(os::LoadImageW(library, os::MAKEINTRESOURCEW(150), c.type, c.cx, c.cx, c.flags), nullptr);
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER) << c.type << " " << c.cx << " " << c.flags;
    }
}

}  // namespace
