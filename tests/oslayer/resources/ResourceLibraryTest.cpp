/*
 * Checks a library folder loaded as a module. Resources are found by number or by name regardless
 * of case, and missing names and missing types give different codes. Two loads share one counted
 * handle, and folders whose text files break their format are refused. LoadStringW has three ways
 * of returning a string, and GetModuleFileNameW reports the library's path. SetUp writes one
 * library, PanelSkin.dll, with pages, an image, an icon and a strings file, and load opens it for
 * every test under an upper-case path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Resources.h"
#include "support/TemporaryMachine.h"

namespace {

// A library laid out as the product's libraries are, in a folder whose case differs from the
// paths the tests ask for.
class ResourceLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.createFile("drive_c/Program Files/Kwz/en_us/PanelSkin.dll/html/125.htm", "<html>page 125</html>");
        // The bytes hold a NUL, so the length 6 is passed; a char pointer alone would stop at the
        // NUL.
        machine.createFile("drive_c/Program Files/Kwz/en_us/PanelSkin.dll/html/Status_1.png", std::string("\x89PNG\0x", 6));
        machine.createFile("drive_c/Program Files/Kwz/en_us/PanelSkin.dll/icons/101.ico", "icon");
        machine.createFile("drive_c/Program Files/Kwz/en_us/PanelSkin.dll/strings.txt",
                           "# shared strings\n169=KWZ TPN Agent\r\n170=Line one\\nLine two\\\\end\n\n171=\n");
    }

    os::HMODULE load() {
        return os::LoadLibraryExW(L"C:\\PROGRAM FILES\\KWZ\\EN_US\\PANELSKIN.DLL", nullptr, os::LOAD_LIBRARY_AS_DATAFILE);
    }

    // Finds, loads and locks the resource, then copies exactly SizeofResource bytes so embedded
    // NULs survive. A failed FindResourceW yields <failed N> with the last error.
    std::string resource(os::HMODULE module, os::LPCWSTR name, os::LPCWSTR type) {
        os::HRSRC found = os::FindResourceW(module, name, type);
        if (found == nullptr) return "<failed " + std::to_string(os::GetLastError()) + ">";
        const char* bytes = static_cast<const char*>(os::LockResource(os::LoadResource(module, found)));
        return std::string(bytes, os::SizeofResource(module, found));
    }

    testsupport::TemporaryMachine machine;
};

TEST_F(ResourceLibraryTest, PagesAndImagesAreFoundByNumberAndByNameWithoutRegardToCase) {
    os::HMODULE module = load();
    ASSERT_NE(module, nullptr) << os::GetLastError();
    EXPECT_EQ(resource(module, os::MAKEINTRESOURCEW(125), os::RT_HTML), "<html>page 125</html>");
    EXPECT_EQ(resource(module, L"STATUS_1.PNG", os::RT_HTML), std::string("\x89PNG\0x", 6));
    EXPECT_EQ(resource(module, os::MAKEINTRESOURCEW(101), os::RT_GROUP_ICON), "icon");
    EXPECT_TRUE(os::FreeLibrary(module));
}

TEST_F(ResourceLibraryTest, MissingResourcesAndOtherTypesAreRefused) {
    os::HMODULE module = load();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(resource(module, os::MAKEINTRESOURCEW(126), os::RT_HTML), "<failed 1814>");
    // Names stay inside the library's folder: ..\strings.txt and .. fail like the missing page 126
    // and do not reach the strings file or the folder above.
    EXPECT_EQ(resource(module, L"..\\strings.txt", os::RT_HTML), "<failed 1814>");
    EXPECT_EQ(resource(module, L"..", os::RT_HTML), "<failed 1814>");
    // Page 125 exists, but under type 2 or the named type HTML the lookup fails with a code
    // different from that of a missing name.
    EXPECT_EQ(resource(module, os::MAKEINTRESOURCEW(125), os::MAKEINTRESOURCEW(2)), "<failed 1813>");
    EXPECT_EQ(resource(module, L"page", L"HTML"), "<failed 1813>");
    os::FreeLibrary(module);
}

// Both loads return the same handle, which keeps a count. The first free leaves it usable and the
// second ends it; after that, lookups fail with ERROR_INVALID_HANDLE and a third FreeLibrary is
// refused.
TEST_F(ResourceLibraryTest, LoadingTwiceGivesOneLibraryThatGoesWithItsLastUse) {
    os::HMODULE first = load();
    os::HMODULE second = os::LoadLibraryW(L"c:\\program files\\kwz\\EN_US\\panelskin.dll");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(os::FreeLibrary(first));
    EXPECT_NE(os::FindResourceW(second, os::MAKEINTRESOURCEW(125), os::RT_HTML), nullptr);
    EXPECT_TRUE(os::FreeLibrary(second));
    EXPECT_EQ(os::FindResourceW(second, os::MAKEINTRESOURCEW(125), os::RT_HTML), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(os::FreeLibrary(second));
}

TEST_F(ResourceLibraryTest, LibrariesThatAreNotThereOrNotLibrariesFailToLoad) {
    machine.createFile("drive_c/plain.dll", "MZ");
    machine.createFile("drive_c/Broken.dll/strings.txt", "169 no separator\n");
    machine.createFile("drive_c/Twice.dll/messages.txt", "[0x0409]\n1=a\n1=b\n");
    machine.createFile("drive_c/NoSection.dll/messages.txt", "1=a\n");
    struct Case {
        const wchar_t* path;
        os::DWORD error;
    } cases[] = {
        {L"C:\\Missing.dll", os::ERROR_MOD_NOT_FOUND},
        {L"C:\\plain.dll", os::ERROR_BAD_EXE_FORMAT},
        {L"C:\\Broken.dll", os::ERROR_BAD_EXE_FORMAT},
        {L"C:\\Twice.dll", os::ERROR_BAD_EXE_FORMAT},
        {L"C:\\NoSection.dll", os::ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : cases) {
        os::SetLastError(0);
        EXPECT_EQ(os::LoadLibraryExW(c.path, nullptr, os::LOAD_LIBRARY_AS_DATAFILE), nullptr);
        EXPECT_EQ(os::GetLastError(), c.error) << c.path;
    }
}

TEST_F(ResourceLibraryTest, StringsAreCopiedCutToTheBufferOrLentWhole) {
    os::HMODULE module = load();
    ASSERT_NE(module, nullptr);
    wchar_t buffer[64];
    // The return is the length without the terminator: 13 for string 169.
    EXPECT_EQ(os::LoadStringW(module, 169, buffer, 64), 13);
    EXPECT_STREQ(buffer, L"KWZ TPN Agent");
    EXPECT_EQ(os::LoadStringW(module, 170, buffer, 64), 21);
    EXPECT_STREQ(buffer, L"Line one\nLine two\\end");
    // A buffer of 4 holds three characters and the terminator, so 3 is returned.
    EXPECT_EQ(os::LoadStringW(module, 169, buffer, 4), 3);
    EXPECT_STREQ(buffer, L"KWZ");
    const wchar_t* lent = nullptr;
    // With size 0, the buffer argument receives a pointer to the library's own copy of the string,
    // and the length comes only from the return value.
    EXPECT_EQ(os::LoadStringW(module, 169, reinterpret_cast<wchar_t*>(&lent), 0), 13);
    EXPECT_EQ(std::wstring(lent, 13), L"KWZ TPN Agent");
    // An empty string returns 0 and leaves an empty buffer. A missing one also returns 0, but sets
    // ERROR_RESOURCE_NAME_NOT_FOUND.
    EXPECT_EQ(os::LoadStringW(module, 171, buffer, 64), 0);
    EXPECT_STREQ(buffer, L"");
    os::SetLastError(0);
    EXPECT_EQ(os::LoadStringW(module, 172, buffer, 64), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_RESOURCE_NAME_NOT_FOUND);
    os::FreeLibrary(module);
}

}  // namespace

namespace {

TEST_F(ResourceLibraryTest, ALoadedLibraryNamesItsFolderAsItsModuleFileName) {
    os::HMODULE module = load();
    ASSERT_NE(module, nullptr);
    wchar_t path[os::MAX_PATH] = {};
    const os::DWORD length = os::GetModuleFileNameW(module, path, os::MAX_PATH);
    // The name comes back exactly as load spelled it, capitals included.
    EXPECT_EQ(std::wstring(path, length), L"C:\\PROGRAM FILES\\KWZ\\EN_US\\PANELSKIN.DLL");
    os::FreeLibrary(module);
    // Once the library is freed, the handle gives length 0 and ERROR_INVALID_PARAMETER.
    EXPECT_EQ(os::GetModuleFileNameW(module, path, os::MAX_PATH), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

}  // namespace
