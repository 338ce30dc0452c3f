#pragma once
// The machinery the configuration readers share: where the files lie, how an enciphered file is
// read and parsed, and how a load reports failure (one WARNING line and false).
//
// The files lie in the "config" sub-folder of the product's configuration folder
// (vq::getConfigurationDirectory), which each load looks up for itself.
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "UI/XPathQuery.h"
#include "UI/XmlDocument.h"

namespace vq {

constexpr const wchar_t* CONFIGURATION_FOLDER = L"config";
constexpr const wchar_t* CONFIGURATION_EXTENSION = L".xml";
// Scheme and host of the namespaces of the agent's schemas (the configuration files, the reports);
// each kind adds its own path.
constexpr const wchar_t* CONFIGURATION_NAMESPACE_HOST = L"http://schemas.kwz.example";
constexpr const char* VERSION_ATTRIBUTE = "version";

// <configuration folder>\config\<baseName>.xml
std::wstring configurationFilePath(const std::wstring& baseName);
// <configuration folder>\config
std::wstring configurationFolderPath();

// The input of a configuration reader: the file, deciphered whole when it is enciphered.
class FileReader {
public:
    // Opens the file; one that cannot be opened fails when its input is asked for.
    FileReader(const std::wstring& path, bool encrypted);
    virtual ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The document as the parser reads it: the file's bytes, or for an enciphered file its
    // deciphered text as UTF-8. Throws vq::BaseError when the file cannot be read.
    std::istream& getInputSource();

private:
    std::wstring path_;
    bool encrypted_;
    std::unique_ptr<std::istream> fileStream_;
    std::unique_ptr<std::istream> memoryStream_;
};

// Parses the reader's input; every message of the parser fails it with vq::BaseError.
XmlDocument parseConfigurationDocument(FileReader& reader);

// What tells the configuration kinds apart in the shared load.
struct ConfigurationKind {
    const wchar_t* kindWord;      // in the log lines: "product parameters" ...
    const wchar_t* baseName;      // "ProductParameters" ...
    bool checkExistenceAgain;     // a second existence test right before opening
};

// The shared load of a file at `path` (empty when none could be located): a missing file logs
// "Unable to locate <kind> configuration file: <path>"; otherwise the file is read enciphered,
// parsed and handed to `read` with the root's version and a query with "ns" bound to
// `namespaceUri`. Any failure from then on logs "Unable to process <kind> configuration file:
// <base name>". True when `read` completed.
bool loadConfigurationFile(const ConfigurationKind& kind, const std::wstring& path, const std::wstring& namespaceUri,
                           const std::function<void(const XmlDocument&, XPathQuery&)>& read);

}  // namespace vq
