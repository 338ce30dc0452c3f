// Integers of wire and file formats are taken apart into bytes and put together again in one place,
// os/ByteOrder.h. Elsewhere, the shifts and masks that do it by hand are a copy of it, and a place
// where the byte order could go wrong unseen. The tests and the stand-ins for what lies outside the
// system keep byte builders of their own on purpose: they check the system's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What building or cutting bytes by hand looks like.
const std::vector<std::regex>& byteAssembly() {
    static const std::vector<std::regex> patterns = {
        // a loop shifting by whole bytes
        std::regex(R"((>>|<<)\s*\(\s*8\s*\*)"),
        // a byte of an array moved into place
        std::regex(R"(\]\s*\)?\s*<<\s*(8|16|24|32|40|48|56)\b)"),
        // a value moved up a byte to take in the next one
        std::regex(R"(<<\s*8\s*\)?\s*\|)"),
        // a shifted value cut down to a byte
        std::regex(R"(>>[^;]*&\s*0x[fF]{2}\b)"),
        std::regex(R"(static_cast<(std::)?(uint8_t|unsigned char|char)>\(\s*\(?\s*\w+\s*>>)"),
    };
    return patterns;
}

bool assemblesBytes(const std::string& line) {
    for (const std::regex& pattern : byteAssembly())
        if (std::regex_search(line, pattern)) return true;
    return false;
}

// Folders below the tree that the rule leaves alone: the tests and the stand-ins, which keep their
// own byte builders, and build trees.
bool exempt(const fs::path& folder) {
    const std::string name = folder.filename().string();
    return name == "tests" || name == "outside" || name.front() == '.' || fs::exists(folder / "CMakeCache.txt");
}

bool isSource(const fs::path& file) {
    const std::string extension = file.extension().string();
    return extension == ".cpp" || extension == ".h" || extension == ".hpp" || extension == ".cc";
}

const fs::path ROOT = SOURCE_TREE;
const fs::path BYTE_ORDER_HEADER = ROOT / "oslayer" / "include" / "os" / "ByteOrder.h";

TEST(WireByteAssembly, ThePatternsKnowHandMadeBytesFromOtherArithmetic) {
    const char* handMade[] = {
        "for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));",
        "value |= static_cast<std::uint64_t>(in[i]) << (8 * i);",
        "return static_cast<std::uint16_t>(p[0] | (p[1] << 8));",
        "(static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);",
        "for (int i = 3; i >= 0; --i) value = value << 8 | bytes[at + i];",
        "value = (value << 8) | in[i];",
        "record[5] = static_cast<std::uint8_t>((length >> 8) & 0xFF);",
        "record[1] = static_cast<std::uint8_t>(kind >> 8);",
        "out.push_back(static_cast<char>((unit >> 8) & 0xFF));",
        "for (int shift = 0; shift < 32; shift += 8) prefix += static_cast<char>((word >> shift) & 0xFF);",
    };
    const char* otherArithmetic[] = {
        "out.push_back(static_cast<char>(0xC0 | (c >> 6)));",
        "out.push_back(static_cast<char>(0x80 | (c & 0x3F)));",
        "return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};",
        "return (static_cast<std::uint64_t>(category) << 32) | level;",
        "return static_cast<Facility>(static_cast<std::uint16_t>(kind) >> 8);",
        "for (wchar_t c : wide) bytes.push_back(static_cast<char>(c & 0xFF));",
    };
    for (const char* line : handMade) EXPECT_TRUE(assemblesBytes(line)) << line;
    for (const char* line : otherArithmetic) EXPECT_FALSE(assemblesBytes(line)) << line;
}

TEST(WireByteAssembly, OnlyByteOrderPutsBytesTogether) {
    ASSERT_TRUE(fs::exists(BYTE_ORDER_HEADER)) << BYTE_ORDER_HEADER;
    std::vector<std::string> found;
    std::size_t filesRead = 0;
    for (auto entry = fs::recursive_directory_iterator(ROOT); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->is_directory()) {
            if (exempt(entry->path())) entry.disable_recursion_pending();
            continue;
        }
        if (!entry->is_regular_file() || !isSource(entry->path()) || entry->path() == BYTE_ORDER_HEADER) continue;
        ++filesRead;
        std::ifstream source(entry->path());
        std::string line;
        for (int number = 1; std::getline(source, line); ++number)
            if (assemblesBytes(line))
                found.push_back(fs::relative(entry->path(), ROOT).string() + ":" + std::to_string(number) + ": " + line);
    }
    EXPECT_GT(filesRead, 100u) << "the tree was not read";
    for (const std::string& place : found) ADD_FAILURE() << place;
}

}  // namespace
