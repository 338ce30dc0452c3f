#include "Kernel/SharedSecret.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "Kernel/AgentChannelNames.h"
#include "os/Registry.h"
#include "os/Text.h"
#include "utility/Md5.h"

namespace vq {

namespace {

constexpr const wchar_t* SERVICES_KEY = L"SYSTEM\\CurrentControlSet\\Services\\";
constexpr const wchar_t* PARAMETERS_SUBKEY = L"\\Parameters";

// The built-in prefix, kept as two 32-bit numbers and laid down as their 8 little-endian bytes.
constexpr std::uint32_t BUILT_IN_PREFIX_WORDS[] = {0x23377156, 0x327A576B};

std::string builtInPrefix() {
    std::string prefix;
    for (std::uint32_t word : BUILT_IN_PREFIX_WORDS)
        for (int shift = 0; shift < 32; shift += 8) prefix += static_cast<char>((word >> shift) & 0xFF);
    return prefix;
}

bool isPrintableAscii(wchar_t c) { return c >= 0x20 && c < 0x7F; }

class OpenKey {
public:
    explicit OpenKey(const std::wstring& path) {
        if (os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, os::KEY_QUERY_VALUE, &key_) != 0) key_ = nullptr;
    }
    ~OpenKey() {
        if (key_ != nullptr) os::RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    os::HKEY get() const { return key_; }

private:
    os::HKEY key_ = nullptr;
};

std::optional<std::string> configuredPrefix() {
    OpenKey parameters(SERVICES_KEY + currentAgentServiceName() + PARAMETERS_SUBKEY);
    if (parameters.get() == nullptr) return std::nullopt;
    // Room for the prefix, its terminator and one unit more, so that a longer text does not fit.
    std::vector<os::BYTE> data((SHARED_PREFIX_LENGTH + 2) * 2);
    os::DWORD type = 0;
    auto size = static_cast<os::DWORD>(data.size());
    if (os::RegQueryValueExW(parameters.get(), SHARED_PREFIX_VALUE_NAME, nullptr, &type, data.data(), &size) != 0 ||
        type != os::REG_SZ)
        return std::nullopt;
    std::wstring text = os::fromUtf16le(data.data(), size);
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    if (text.size() != SHARED_PREFIX_LENGTH) return std::nullopt;
    std::string prefix;
    for (wchar_t c : text) {
        if (!isPrintableAscii(c)) return std::nullopt;
        prefix += static_cast<char>(c);
    }
    return prefix;
}

}  // namespace

const std::string& sharedCommandPrefix() {
    static const std::string prefix = configuredPrefix().value_or(builtInPrefix());
    return prefix;
}

std::array<std::uint8_t, 16> digestWithSharedPrefix(const std::string& suffix) {
    static_assert(Md5::DIGEST_SIZE == 16, "an MD5 digest");
    const std::string text = sharedCommandPrefix() + suffix;
    std::array<std::uint8_t, 16> digest{};
    Md5 md5;
    md5.update(text.data(), text.size());
    md5.final(digest.data());
    return digest;
}

}  // namespace vq
