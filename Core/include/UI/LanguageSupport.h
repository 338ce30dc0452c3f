#pragma once
// The installed list of the languages the product offers, LanguageSupport.xml, handed out one
// entry at a time in code order.
#include <cstdint>
#include <set>
#include <string>

#include <boost/enable_shared_from_this.hpp>

#include "UI/XPathQuery.h"
#include "UI/XmlDocument.h"

namespace vq {

class LanguageSupport : public boost::enable_shared_from_this<LanguageSupport> {
public:
    static constexpr const wchar_t* NAMESPACE_PATH = L"/xmldoc/schema/agent/languageSupport.xsd";

    class Language {
    public:
        Language(const std::wstring& code, std::int32_t labelId, const std::wstring& labelDefault)
            : code_(code), labelId_(labelId), labelDefault_(labelDefault) {}
        const std::wstring& getCode() const { return code_; }
        std::int32_t getLabelId() const { return labelId_; }
        const std::wstring& getLabelDefault() const { return labelDefault_; }
        // Ordered by code (UTF-16 code units, case-sensitive).
        bool operator<(const Language& other) const { return code_ < other.code_; }

    private:
        std::wstring code_;
        std::int32_t labelId_;
        std::wstring labelDefault_;
    };

    LanguageSupport();
    virtual ~LanguageSupport();

    // Reads <configuration folder>\config\LanguageSupport.xml (enciphered); false, with a WARNING
    // line, when it is missing or cannot be read.
    bool load();
    // Adds the languages of a parsed document; a code already held keeps its first entry.
    void readLanguages(const XmlDocument& document, XPathQuery& query);

    // The first language in code order; false when there is none.
    bool firstLanguage(Language& out);
    // The next one; false at the end. Only after a firstLanguage that returned true.
    bool nextLanguage(Language& out);

    bool isLoaded() const { return loaded_; }
    const std::wstring& getVersion() const { return version_; }

private:
    std::wstring version_;
    bool loaded_ = false;
    std::set<Language> languages_;
    std::set<Language>::const_iterator cursor_;
};

}  // namespace vq
