#pragma once
// The loading base of a configuration file that is installed once per language below the
// configuration folder: it picks the language folder, reads the file enciphered and hands the
// parsed document to its subclass. The reportable events are its one kind.
#include <memory>
#include <string>

#include <boost/noncopyable.hpp>

#include "UI/ConfigurationFile.h"
#include "UI/XPathQuery.h"

namespace vq {

class LanguagePickedFile;

class ReportableEventCore : private boost::noncopyable {
public:
    // Picks the file for `language` (on the first load the language folders below
    // <configuration folder>\config are scanned once; later loads pick again from what that scan found),
    // reads it and calls readConfig. False, with the kind's WARNING line, when no file was located or
    // it could not be read; a file not read leaves the content as it was.
    virtual bool load(const std::wstring& language);
    // Reads the content from the root element of the parsed file.
    virtual void readConfig(_xmlNode* rootElement, XPathQuery& xpathCompiler) = 0;
    virtual void getNamespaceUri(std::wstring& out) const = 0;
    virtual ~ReportableEventCore();

    // The root element's "version" of the last file read; never checked.
    const std::wstring& getVersion() const { return version_; }

protected:
    // `kind` names the file (its base name) and the kind word of the log lines.
    explicit ReportableEventCore(const ConfigurationKind& kind);

private:
    // The path of the file picked for `language`; empty when no folder holds it.
    std::wstring locateFile(const std::wstring& language);

    ConfigurationKind kind_;
    std::wstring version_;
    std::unique_ptr<LanguagePickedFile> picker_;
};

}  // namespace vq
