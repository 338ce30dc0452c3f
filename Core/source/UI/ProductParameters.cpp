/*
 * Loads the ProductParameters configuration file into a collection of named parameters. Each
 * parameter has a value, a light value, an optional registry value name that may override it, and
 * a comma-separated list of names it is included with. load passes readParameters to
 * loadConfigurationFile, which builds one ProductParameter per productParameter element.
 * readRegistryOverride reads a text value under the product's registry key, and urlEncode
 * percent-escapes text for a URL.
 */
#include "UI/ProductParameters.h"

#include <cstdint>
#include <cwchar>
#include <optional>

#include "RegistryText.h"
#include "UI/ConfigurationFile.h"
#include "os/ByteOrder.h"
#include "os/Registry.h"
#include "os/Text.h"
#include "platform/ProductIdentity.h"

namespace vq {

namespace {

const ConfigurationKind PRODUCT_PARAMETERS{L"product parameters", L"ProductParameters", true};
constexpr const wchar_t* ROOT_ELEMENT = L"productParameters";
constexpr const wchar_t* ITEM_ELEMENT = L"productParameter";
constexpr wchar_t LIST_SEPARATOR = L',';
// Characters, terminator included, offered to the first registry read; a longer value is read
// again at its reported size.
constexpr os::DWORD OVERRIDE_FIRST_READ_CHARACTERS = 64;

}  // namespace

ProductParameter::ProductParameter(const std::wstring& name, const std::wstring& value, const std::wstring& lightValue,
                                   const std::wstring& registryOverride, const std::wstring& includeWith)
    : name_(name), value_(value), lightValue_(lightValue), registryOverride_(registryOverride) {
    parseIncludeWith(includeWith);
}

void ProductParameter::parseIncludeWith(const std::wstring& text) {
    std::size_t start = 0;
    // Splits on commas without trimming and skips empty pieces, so a,,b, gives {a, b} and empty
    // text gives nothing. The <= lets the piece after the last comma be checked.
    while (start <= text.size()) {
        std::size_t comma = text.find(LIST_SEPARATOR, start);
        std::size_t end = comma == std::wstring::npos ? text.size() : comma;
        if (end > start) includeWith_.insert(text.substr(start, end - start));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
}

bool ProductParameter::isIncludedWith(const std::wstring& target) const { return includeWith_.count(target) != 0; }

bool ProductParameter::operator<(const ProductParameter& other) const {
    // Ordered by name, then value; lightValue, registryOverride and includeWith take no part, so
    // parameters equal in name and value compare equivalent.
    if (name_ != other.name_) return name_ < other.name_;
    return value_ < other.value_;
}

ProductParameters::ProductParameters() = default;
ProductParameters::~ProductParameters() = default;

bool ProductParameters::load() {
    bool read = loadConfigurationFile(PRODUCT_PARAMETERS, configurationFilePath(PRODUCT_PARAMETERS.baseName),
                                      std::wstring(CONFIGURATION_NAMESPACE_HOST) + NAMESPACE_PATH,
                                      [this](const XmlDocument& document, XPathQuery& query) {
                                          readParameters(document, query);
                                      });
    // A failed load leaves loaded_ as it was.
    if (read) loaded_ = true;
    return read;
}

void ProductParameters::readParameters(const XmlDocument& document, XPathQuery& query) {
    version_ = document.rootAttribute(VERSION_ATTRIBUTE);
    for (_xmlNode* item : query.nodes(L"/ns:" + std::wstring(ROOT_ELEMENT) + L"/ns:" + ITEM_ELEMENT)) {
        std::wstring name = query.childText(item, L"name");
        std::wstring value = query.childText(item, L"value");
        std::wstring lightValue = query.childText(item, L"lightValue");
        std::wstring includeWith = query.childText(item, L"includeWith");
        std::wstring registryOverride = query.childText(item, L"registryOverride");
        parameters_.insert(ProductParameter(name, value, lightValue, registryOverride, includeWith));
    }
}

void ProductParameters::readRegistryOverride(std::wstring& out, const std::wstring& valueName) const {
    os::UniqueRegistryKey key;
    // out is left unchanged if the key cannot be opened or the value cannot be read.
    if (os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, getProductRegistryPath(), 0, os::KEY_READ, key.out()) != 0) return;
    const std::optional<std::wstring> text =
        readTerminatedText(key.get(), valueName.c_str(), OVERRIDE_FIRST_READ_CHARACTERS, os::RegQueryValueExW);
    if (text) out = *text;
}

std::wstring& urlEncode(std::wstring& text) {
    // The walk is over UTF-16 code units, as on Windows: a character above U+FFFF is two units
    // there, neither of them a letter, so it leaves as its two surrogates' escapes.
    const std::string units = os::toUtf16le(text);
    std::wstring encoded;
    // Steps two bytes at a time, one UTF-16 unit per step.
    for (std::size_t at = 0; at + 1 < units.size(); at += 2) {
        const auto unit = static_cast<wchar_t>(os::loadLittleEndian<std::uint16_t>(units.data() + at));
        if (os::isAlphanumericUnicode(unit)) {
            encoded += unit;
            continue;
        }
        wchar_t escape[16];
        // %02X writes at least two hex digits, so a space becomes %20, but a non-alphanumeric unit
        // above 0xFF such as 0x2014 becomes %2014.
        std::swprintf(escape, 16, L"%%%02X", static_cast<unsigned>(unit));
        encoded += escape;
    }
    // text is changed in place and also returned.
    text = encoded;
    return text;
}

}  // namespace vq
