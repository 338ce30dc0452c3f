/*
 * Checks GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW on PE images that the
 * test helpers build with a version resource of one or more string tables. Each test writes an
 * image to the temporary machine's C: drive with write and reads its whole block with load. It
 * then queries texts and the translation list from that block through text and translations.
 * Beyond well-formed images, the tests cover files without a version resource, a buffer one byte
 * short, and thousands of truncated or corrupted images whose answers must stay inside the block.
 */
#include "os/Version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "support/PeImageWriter.h"
#include "support/TemporaryMachine.h"

namespace {

using testsupport::PeKind;
using testsupport::VersionStringTable;

// Each table is a language word, a code-page word and its texts. Its StringFileInfo key is the two
// words in hex, so ENGLISH is found under 040904b0 and GERMAN under 040704e4.
const VersionStringTable ENGLISH{0x0409, 0x04B0, {{L"CompanyName", L"KWZ Software"}, {L"FileDescription", L"Tray program"}}};
const VersionStringTable GERMAN{0x0407, 0x04E4, {{L"CompanyName", L"KWZ GmbH"}, {L"FileDescription", L"Symbolleiste"}}};

class VersionResource : public ::testing::Test {
protected:
    // Writes bytes to C:\<name> and gives its Windows path.
    std::wstring write(const std::string& name, const std::string& bytes) {
        // hostPath maps the drive_c path into the host's files. trunc lets the damage loop rewrite
        // damaged.exe for each variant.
        std::ofstream(machine.hostPath("drive_c/" + name), std::ios::binary | std::ios::trunc) << bytes;
        return L"C:\\" + std::wstring(name.begin(), name.end());
    }

    // The file's block, empty when it has none.
    static std::vector<unsigned char> load(const std::wstring& path) {
        // handle starts at 99, so the later check that it is 0 proves the call wrote it.
        os::DWORD handle = 99;
        const os::DWORD size = os::GetFileVersionInfoSizeW(path.c_str(), &handle);
        EXPECT_EQ(handle, 0u);
        if (size == 0) return {};
        std::vector<unsigned char> block(size);
        // The block is read with the exact size GetFileVersionInfoSizeW reported.
        EXPECT_TRUE(os::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
        return block;
    }

    // The text at `subBlock`, or "<none>" when the query fails.
    static std::wstring text(const std::vector<unsigned char>& block, const std::wstring& subBlock) {
        void* value = nullptr;
        os::UINT length = 0;
        if (!os::VerQueryValueW(block.data(), subBlock.c_str(), &value, &length)) return L"<none>";
        const auto* chars = static_cast<const wchar_t*>(value);
        // length counts the terminator, hence wcslen + 1.
        EXPECT_EQ(length, std::wcslen(chars) + 1);
        return chars;
    }

    static std::vector<std::uint16_t> translations(const std::vector<unsigned char>& block) {
        void* value = nullptr;
        os::UINT length = 0;
        if (!os::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length)) return {};
        // length is in bytes. Each translation is two 16-bit words, language then code page, so
        // one table gives two words and two tables give four.
        std::vector<std::uint16_t> words(length / 2);
        std::memcpy(words.data(), value, words.size() * 2);
        return words;
    }

    testsupport::TemporaryMachine machine;
};

TEST_F(VersionResource, ReadsTextsAndTranslationOfThirtyTwoAndSixtyFourBitImages) {
    for (PeKind kind : {PeKind::Pe32, PeKind::Pe32Plus}) {
        auto block = load(write("app.exe", testsupport::peImage(testsupport::versionResource({ENGLISH}), kind)));
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(translations(block), (std::vector<std::uint16_t>{0x0409, 0x04B0}));
        EXPECT_EQ(text(block, L"\\StringFileInfo\\040904b0\\CompanyName"), L"KWZ Software");
        EXPECT_EQ(text(block, L"\\StringFileInfo\\040904b0\\FileDescription"), L"Tray program");
    }
}

TEST_F(VersionResource, KeepsEveryTranslationWithItsOwnTexts) {
    auto block = load(write("two.dll", testsupport::peImage(testsupport::versionResource({ENGLISH, GERMAN}), PeKind::Pe32)));
    EXPECT_EQ(translations(block), (std::vector<std::uint16_t>{0x0409, 0x04B0, 0x0407, 0x04E4}));
    EXPECT_EQ(text(block, L"\\StringFileInfo\\040904b0\\CompanyName"), L"KWZ Software");
    EXPECT_EQ(text(block, L"\\StringFileInfo\\040704e4\\CompanyName"), L"KWZ GmbH");
    EXPECT_EQ(text(block, L"\\StringFileInfo\\040704e4\\FileDescription"), L"Symbolleiste");
}

TEST_F(VersionResource, MatchesKeysWithoutRegardToCaseAndFailsForMissingOnes) {
    auto block = load(write("app.exe", testsupport::peImage(testsupport::versionResource({ENGLISH}), PeKind::Pe32)));
    // Path parts and the hex key match regardless of case.
    EXPECT_EQ(text(block, L"\\stringfileinfo\\040904B0\\companyname"), L"KWZ Software");
    EXPECT_EQ(text(block, L"\\StringFileInfo\\040904b0\\ProductName"), L"<none>");
    // A missing key fails with ERROR_RESOURCE_TYPE_NOT_FOUND, and so does a translation the image
    // lacks.
    EXPECT_EQ(os::GetLastError(), os::ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(text(block, L"\\StringFileInfo\\040704e4\\CompanyName"), L"<none>");

    void* value = nullptr;
    os::UINT length = 0;
    ASSERT_TRUE(os::VerQueryValueW(block.data(), L"\\", &value, &length));
    ASSERT_EQ(length, 52u);  // the fixed file information
    std::uint32_t signature;
    std::memcpy(&signature, value, 4);
    EXPECT_EQ(signature, 0xFEEF04BDu);
}

TEST_F(VersionResource, ConvertsTextsBeyondAscii) {
    // The company name mixes accented letters, a symbol and a character outside the Basic
    // Multilingual Plane. All of them must come back unchanged.
    const VersionStringTable table{0x040C, 0x04B0, {{L"CompanyName", L"Soci\u00e9t\u00e9 \u2603 \U0001F600"}}};
    auto block = load(write("fr.exe", testsupport::peImage(testsupport::versionResource({table}), PeKind::Pe32Plus)));
    EXPECT_EQ(text(block, L"\\StringFileInfo\\040c04b0\\CompanyName"), L"Soci\u00e9t\u00e9 \u2603 \U0001F600");
}

TEST_F(VersionResource, FilesWithoutOneHaveNoSize) {
    struct Case {
        const char* name;
        std::string bytes;
        os::DWORD error;
    };
    // A text file and an empty file are not images, and give ERROR_RESOURCE_DATA_NOT_FOUND. Images
    // whose resource is filed under the icon type, or holds only 64 filler bytes, give
    // ERROR_RESOURCE_TYPE_NOT_FOUND.
    const std::vector<Case> cases{
        {"readme.txt", "This is not a program.\r\n", os::ERROR_RESOURCE_DATA_NOT_FOUND},
        {"empty.exe", "", os::ERROR_RESOURCE_DATA_NOT_FOUND},
        {"icon.exe", testsupport::peImage(testsupport::versionResource({ENGLISH}), PeKind::Pe32, testsupport::RT_ICON_TYPE),
         os::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"garbage.exe", testsupport::peImage(std::string(64, '\x7f'), PeKind::Pe32), os::ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = write(c.name, c.bytes);
        os::DWORD handle = 0;
        EXPECT_EQ(os::GetFileVersionInfoSizeW(path.c_str(), &handle), 0u);
        EXPECT_EQ(os::GetLastError(), c.error);
        std::vector<unsigned char> block(4096);
        // Even with a 4096-byte buffer, reading the block fails for these files.
        EXPECT_FALSE(os::GetFileVersionInfoW(path.c_str(), 0, 4096, block.data()));
    }
    // A null handle pointer is accepted.
    EXPECT_EQ(os::GetFileVersionInfoSizeW(L"C:\\missing.exe", nullptr), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
    // A program built for the machine without a resource section, as this test program is.
    std::vector<wchar_t> self(4096);
    ASSERT_GT(os::GetModuleFileNameW(nullptr, self.data(), static_cast<os::DWORD>(self.size())), 0u);
    EXPECT_EQ(os::GetFileVersionInfoSizeW(self.data(), nullptr), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_RESOURCE_DATA_NOT_FOUND);
}

TEST_F(VersionResource, RefusesABlockTooSmall) {
    const std::wstring path = write("app.exe", testsupport::peImage(testsupport::versionResource({ENGLISH}), PeKind::Pe32));
    const os::DWORD size = os::GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    // A buffer one byte smaller than the reported size is refused with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_FALSE(os::GetFileVersionInfoW(path.c_str(), 0, size - 1, block.data()));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
}

// Damaged images: every truncation and many random byte changes must be refused or read within
// bounds (the sanitizer build checks the latter); a query on whatever loads must stay inside too.
TEST_F(VersionResource, SurvivesTruncatedAndCorruptedImages) {
    const std::string good = testsupport::peImage(testsupport::versionResource({ENGLISH, GERMAN}), PeKind::Pe32Plus);
    std::vector<std::string> variants;
    // Truncations at every seventh length, starting from the empty file.
    for (std::size_t length = 0; length < good.size(); length += 7) variants.push_back(good.substr(0, length));
    // A fixed seed makes the damage the same on every run.
    std::mt19937 random(20240611);
    for (int i = 0; i < 3000; ++i) {
        std::string damaged = good;
        // 1 + i % 4 changes one to four bytes, in turn; i = 5 changes two.
        for (int n = 0; n < 1 + i % 4; ++n) {
            // Mostly the headers, directories and the resource, where every field matters.
            std::size_t at = random() % 2 ? random() % 0x400 : 0x200 + random() % (good.size() - 0x200);
            // About one change in three writes 0xFF, the rest a random byte.
            damaged[at] = static_cast<char>(random() % 3 == 0 ? 0xFF : random() % 256);
        }
        variants.push_back(damaged);
    }
    int loaded = 0;
    for (const std::string& bytes : variants) {
        const std::wstring path = write("damaged.exe", bytes);
        auto block = load(path);
        // An empty block means the image was refused, which is allowed.
        if (block.empty()) continue;
        ++loaded;
        for (const wchar_t* query : {L"\\", L"\\VarFileInfo\\Translation", L"\\StringFileInfo\\040904b0\\CompanyName",
                                     L"\\StringFileInfo\\040704e4\\FileDescription", L"\\StringFileInfo"}) {
            void* value = nullptr;
            os::UINT length = 0;
            if (!os::VerQueryValueW(block.data(), query, &value, &length)) continue;
            // Each successful query must point inside the block it was given, from value up to
            // value + length.
            const auto* begin = static_cast<const unsigned char*>(value);
            EXPECT_GE(begin, block.data());
            EXPECT_LE(begin + length, block.data() + block.size());
        }
    }
    EXPECT_GT(loaded, 0);  // the damage left some images readable, so their queries were exercised
}

}  // namespace
