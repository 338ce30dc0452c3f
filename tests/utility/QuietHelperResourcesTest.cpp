// QuietHelper as the product's setup leaves it in the machine: a copy of the built program, which
// carries its icon and its version resource with it, answers the version library's queries as any
// program file of the product does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/Errors.h"
#include "os/Text.h"
#include "os/Version.h"
#include "support/TestMachine.h"

namespace {

using testsupport::TestMachine;

// The same installed file named two ways: a path under the machine's host folder, used to copy the
// program in and to dump its sections, and the path the version library is asked about.
constexpr const char* INSTALLED_HOST_PATH = "drive_c/Program Files/KWZ/QuietHelper.exe";
constexpr const wchar_t* INSTALLED_PATH = L"C:\\Program Files\\KWZ\\QuietHelper.exe";

std::string fileContent(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads width bytes starting at at as a little-endian unsigned value, lowest byte first; for the
// bytes BD 04 EF FE at width 4 it gives 0xFEEF04BD. Each char is made unsigned before widening, so
// bytes of 0x80 and above do not sign-extend. Width must be at most 4 and at + width must lie
// inside bytes, which is not checked.
std::uint32_t wordAt(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

class QuietHelperResources : public ::testing::Test {
protected:
    // gtest builds a fresh fixture, and so a fresh machine, for each test. The version block is
    // read once here, sized by the first call, and a size of zero stops the test with the system's
    // last error.
    void SetUp() override {
        machine.createFolder("drive_c/Program Files/KWZ");
        std::filesystem::copy_file(QUIET_HELPER_PROGRAM, machine.hostPath(INSTALLED_HOST_PATH));
        const os::DWORD size = os::GetFileVersionInfoSizeW(INSTALLED_PATH, nullptr);
        ASSERT_NE(size, 0u) << "error " << os::GetLastError();
        block.resize(size);
        ASSERT_TRUE(os::GetFileVersionInfoW(INSTALLED_PATH, 0, size, block.data())) << os::GetLastError();
    }

    std::wstring text(const std::wstring& subBlock) {
        void* value = nullptr;
        os::UINT length = 0;
        if (!os::VerQueryValueW(block.data(), subBlock.c_str(), &value, &length)) return L"<none>";
        return std::wstring(static_cast<const wchar_t*>(value), length - 1);
    }

    TestMachine machine;
    std::vector<unsigned char> block;
};

TEST_F(QuietHelperResources, TheInstalledProgramTellsItsVersionTexts) {
    struct Case {
        const wchar_t* name;
        const wchar_t* text;
    } cases[] = {
        {L"FileDescription", L"KWZ TPN application"},
        {L"ProductName", L"KWZ TPN "},
        {L"FileVersion", L"9.0.0.979"},
        {L"ProductVersion", L"9.0.0.979"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(std::wstring(L"\\StringFileInfo\\040904b0\\") + c.name), c.text) << os::wideToUtf8(c.name);

    void* value = nullptr;
    os::UINT length = 0;
    ASSERT_TRUE(os::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    // The pair must match the language and code page spelled in the string table path above: 0409,
    // and 04b0, which is 1200.
    std::uint16_t translation[2];
    std::memcpy(translation, value, sizeof translation);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);

    ASSERT_TRUE(os::VerQueryValueW(block.data(), L"\\", &value, &length));
    ASSERT_EQ(length, 52u);
    const std::string fixed(static_cast<const char*>(value), length);
    EXPECT_EQ(wordAt(fixed, 0, 4), 0xFEEF04BDu);
    EXPECT_EQ(wordAt(fixed, 8, 4), 0x00090000u) << "file version 9.0";
    EXPECT_EQ(wordAt(fixed, 12, 4), 979u) << "file version .0.979";
    EXPECT_EQ(wordAt(fixed, 16, 4), 0x00090000u) << "product version 9.0";
    EXPECT_EQ(wordAt(fixed, 20, 4), 979u) << "product version .0.979";
}

// Every image of the product's application icon travels in the installed program's resources.
TEST_F(QuietHelperResources, TheInstalledProgramCarriesTheApplicationIcon) {
    const std::string resources = machine.hostPath("resources.bin");
    ASSERT_EQ(machine.run({OBJCOPY_PROGRAM, "--dump-section", ".rsrc=" + resources,
                           machine.hostPath(INSTALLED_HOST_PATH), machine.hostPath("dumped.exe")}),
              0);
    const std::string section = fileContent(resources);
    const std::string icon = fileContent(APPLICATION_ICON);
    // Walks the icon file's directory: a 6-byte header with the image count at offset 4, then one
    // 16-byte entry per image with the image's size at +8 and its offset at +12. For image 1 those
    // fields sit at 30 and 34.
    const std::uint32_t images = wordAt(icon, 4, 2);
    ASSERT_GT(images, 0u);
    for (std::uint32_t i = 0; i < images; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::string image = icon.substr(wordAt(icon, entry + 12, 4), wordAt(icon, entry + 8, 4));
        EXPECT_NE(section.find(image), std::string::npos) << "image " << i;
    }
}

}  // namespace
