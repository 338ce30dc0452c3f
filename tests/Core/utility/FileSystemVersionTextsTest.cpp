/*
 * Reads company name and file description from version resources of PE images, which the support
 * code builds and writes into a temporary machine. getFileCompanyAndDescription appends the values
 * of each string table in table order, so two tables give joined company names.
 * loadFileVersionInfo and getFileVersionValue fetch one value from the loaded block for a given
 * language and code page.
 */
#include "utility/FileVersionInfo.h"

#include <gtest/gtest.h>

#include "support/PeImageWriter.h"
#include "support/TemporaryMachine.h"

namespace {

using testsupport::PeKind;
using testsupport::VersionStringTable;

// A table is a language id, a code page and its name-value pairs.
const VersionStringTable ENGLISH{0x0409, 0x04B0, {{L"CompanyName", L"KWZ Software"}, {L"FileDescription", L"Tray"}}};
// This table has no FileDescription, so the description keeps only the first table's value.
const VersionStringTable GERMAN{0x0407, 0x04E4, {{L"CompanyName", L"KWZ GmbH"}}};

TEST(FileSystemVersionTexts, CompanyAndDescriptionOfEveryTranslationInTableOrder) {
    testsupport::TemporaryMachine machine;
    machine.createFile("drive_c/one.exe", testsupport::peImage(testsupport::versionResource({ENGLISH}), PeKind::Pe32));
    machine.createFile("drive_c/two.exe",
                       testsupport::peImage(testsupport::versionResource({ENGLISH, GERMAN}), PeKind::Pe32Plus));

    std::wstring company, description;
    EXPECT_TRUE(vq::getFileCompanyAndDescription(L"C:\\one.exe", company, description));
    EXPECT_EQ(company, L"KWZ Software");
    EXPECT_EQ(description, L"Tray");

    company.clear();
    description.clear();
    // The upper-case path still finds two.exe, and this image is PE32+, so both image kinds are
    // read.
    EXPECT_TRUE(vq::getFileCompanyAndDescription(L"C:\\TWO.EXE", company, description));
    EXPECT_EQ(company, L"KWZ SoftwareKWZ GmbH");
    EXPECT_EQ(description, L"Tray");  // the second table has none
}

// A text file, an empty file and a missing file all return false and leave both outputs empty.
TEST(FileSystemVersionTexts, FilesWithoutAVersionResourceHaveNone) {
    testsupport::TemporaryMachine machine;
    machine.createFile("drive_c/readme.txt", "not a program\r\n");
    machine.createFile("drive_c/empty.exe", "");
    for (const wchar_t* path : {L"C:\\readme.txt", L"C:\\empty.exe", L"C:\\missing.exe"}) {
        std::wstring company, description;
        EXPECT_FALSE(vq::getFileCompanyAndDescription(path, company, description));
        EXPECT_TRUE(company.empty());
        EXPECT_TRUE(description.empty());
    }
}

TEST(FileSystemVersionTexts, ValuesAreLookedUpPerLanguageAndCodePage) {
    testsupport::TemporaryMachine machine;
    machine.createFile("drive_c/two.exe", testsupport::peImage(testsupport::versionResource({ENGLISH, GERMAN}), PeKind::Pe32));
    std::vector<unsigned char> block;
    ASSERT_TRUE(vq::loadFileVersionInfo(L"C:\\two.exe", block));
    std::wstring text = L"> ";
    // getFileVersionValue appends to the text and leaves it as it was when the lookup fails.
    // Language and code page must match together, so 0x0409 with 0x04E4 finds nothing.
    EXPECT_TRUE(vq::getFileVersionValue(block, 0x0407, 0x04E4, L"CompanyName", text));
    EXPECT_EQ(text, L"> KWZ GmbH");
    EXPECT_FALSE(vq::getFileVersionValue(block, 0x0407, 0x04E4, L"FileDescription", text));
    EXPECT_FALSE(vq::getFileVersionValue(block, 0x0409, 0x04E4, L"CompanyName", text));
    EXPECT_EQ(text, L"> KWZ GmbH");
}

}  // namespace
