#pragma once
// The named product parameters of the installed file ProductParameters.xml.
#include <set>
#include <string>

#include <boost/enable_shared_from_this.hpp>

#include "UI/XPathQuery.h"
#include "UI/XmlDocument.h"

namespace vq {

class ProductParameter {
public:
    ProductParameter(const std::wstring& name, const std::wstring& value, const std::wstring& lightValue,
                     const std::wstring& registryOverride, const std::wstring& includeWith);

    std::wstring getName() const { return name_; }
    std::wstring getValue() const { return value_; }
    std::wstring getLightValue() const { return lightValue_; }
    std::wstring getRegistryOverride() const { return registryOverride_; }
    const std::set<std::wstring>& getIncludeWith() const { return includeWith_; }

    // Adds the names of a "," list, taken as they stand; empty pieces are skipped.
    void parseIncludeWith(const std::wstring& text);
    // Whether one of the names equals the target exactly.
    bool isIncludedWith(const std::wstring& target) const;

    // Ordered by name, then by value (UTF-16 code units).
    bool operator<(const ProductParameter& other) const;

private:
    std::wstring name_;
    std::wstring value_;
    std::wstring lightValue_;
    std::wstring registryOverride_;
    std::set<std::wstring> includeWith_;
};

class ProductParameters : public boost::enable_shared_from_this<ProductParameters> {
public:
    static constexpr const wchar_t* NAMESPACE_PATH = L"/xmldoc/schema/agent/ProductParameters.xsd";

    ProductParameters();
    virtual ~ProductParameters();

    // Reads <configuration folder>\config\ProductParameters.xml (enciphered); false, with a WARNING
    // line, when it is missing or cannot be read. Parameters read before a failure stay.
    bool load();
    // Adds the parameters of a parsed document; an entry equal to one held is dropped.
    void readParameters(const XmlDocument& document, XPathQuery& query);
    // The REG_SZ or REG_EXPAND_SZ value `valueName` under HKEY_LOCAL_MACHINE\<product key>
    // (vq::getProductRegistryPath); on any failure `out` is left as it was.
    void readRegistryOverride(std::wstring& out, const std::wstring& valueName) const;

    bool isLoaded() const { return loaded_; }
    const std::wstring& getVersion() const { return version_; }
    const std::set<ProductParameter>& getParameters() const { return parameters_; }

private:
    std::wstring version_;
    bool loaded_ = false;
    std::set<ProductParameter> parameters_;
};

// Keeps letters and digits (of any script) and replaces every other UTF-16 unit by "%" and its
// value in upper-case hexadecimal, at least two digits ("%2D", "%2013"); a character above U+FFFF
// is two such units, its surrogates ("%D83D%DE00"). Returns the text.
std::wstring& urlEncode(std::wstring& text);

}  // namespace vq
