/*
 * Reads a file's version resource and pulls named strings out of it. loadFileVersionInfo fills a
 * byte block. getFileVersionValue queries one string under a given language and code page.
 * getFileCompanyAndDescription walks each translation entry in the block and appends the company
 * name and description found under each one.
 */
#include "utility/FileVersionInfo.h"

#include <boost/format.hpp>
#include <cstdint>

#include "os/ByteOrder.h"
#include "os/Version.h"
#include "platform/FileName.h"

namespace vq {

namespace {
constexpr const wchar_t* TRANSLATION_QUERY = L"\\VarFileInfo\\Translation";
constexpr std::size_t TRANSLATION_ENTRY = 4;  // language and code page, 16 bits each
}  // namespace

bool loadFileVersionInfo(const std::wstring& path, std::vector<unsigned char>& block) {
    const FileName name(path.c_str());
    os::DWORD handle = 0;
    const os::DWORD size = os::GetFileVersionInfoSizeW(name.c_str(), &handle);
    // A zero size means the file has no version resource or could not be read; the block is left
    // as it was.
    if (size == 0) return false;
    block.assign(size, 0);
    if (!os::GetFileVersionInfoW(name.c_str(), handle, size, block.data())) {
        block.clear();
        return false;
    }
    return true;
}

bool getFileVersionValue(const std::vector<unsigned char>& block, std::uint16_t language, std::uint16_t codePage,
                         const std::wstring& name, std::wstring& text) {
    // The key is the language and code page as eight lowercase hex digits: language 0x0409 with
    // code page 1200 gives "040904b0".
    const std::wstring query = (boost::wformat(L"\\StringFileInfo\\%04x%04x\\%s") % language % codePage % name).str();
    void* value = nullptr;
    os::UINT length = 0;
    if (!os::VerQueryValueW(block.data(), query.c_str(), &value, &length)) return false;
    // Text is appended rather than replaced, so values from several translations run together in
    // the caller's string; a missing value returns false and changes nothing.
    if (length > 0) text += static_cast<const wchar_t*>(value);
    return true;
}

bool getFileCompanyAndDescription(const std::wstring& path, std::wstring& company, std::wstring& description) {
    std::vector<unsigned char> block;
    if (!loadFileVersionInfo(path, block)) return false;
    void* table = nullptr;
    os::UINT length = 0;
    if (!os::VerQueryValueW(block.data(), TRANSLATION_QUERY, &table, &length)) return false;
    const auto* entries = static_cast<const unsigned char*>(table);
    // Only whole four-byte entries are read; a trailing partial entry is ignored.
    for (std::size_t offset = 0; offset + TRANSLATION_ENTRY <= length; offset += TRANSLATION_ENTRY) {
        const auto language = os::loadLittleEndian<std::uint16_t>(entries + offset);
        const auto codePage = os::loadLittleEndian<std::uint16_t>(entries + offset + 2);
        getFileVersionValue(block, language, codePage, L"CompanyName", company);
        getFileVersionValue(block, language, codePage, L"FileDescription", description);
    }
    return true;
}

}  // namespace vq
