/*
 * Finds and reads the program's XML configuration files. configurationFolderPath and
 * configurationFilePath build paths under the user's configuration directory.
 * loadConfigurationFile first checks that the file exists, then reads it through a FileReader,
 * which loads the whole file into memory and decrypts it on first request. It parses the result as
 * UTF-8 XML and hands the document and a namespace-bound XPath query to the caller's callback.
 * Every failure after the existence check is caught and logged, so callers only ever see true or
 * false.
 */
#include "UI/ConfigurationFile.h"

#include <cstdio>
#include <sstream>

#include "platform/ConfigurationDirectory.h"
#include "platform/FileCalls.h"
#include "utility/BaseError.h"
#include "utility/Log.h"
#include "utility/StringCipher.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;

// An empty path counts as missing without asking the file system.
bool fileExists(const std::wstring& path) { return !path.empty() && vq::fileExists(FileName(path.c_str())); }

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file; throws when it cannot be read to its end.
std::string readWholeFile(std::FILE* file) {
    std::string bytes;
    char chunk[READ_CHUNK];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, read);
    // fread returns 0 both at end of file and on error, so ferror is what tells a truncated read
    // from a complete one.
    if (std::ferror(file)) throw BaseError(L"The file could not be read.");
    return bytes;
}

}  // namespace

std::wstring configurationFolderPath() {
    std::wstring folder;
    getConfigurationDirectory(folder);
    return folder + L"\\" + CONFIGURATION_FOLDER;
}

std::wstring configurationFilePath(const std::wstring& baseName) {
    return configurationFolderPath() + L"\\" + baseName + CONFIGURATION_EXTENSION;
}

FileReader::FileReader(const std::wstring& path, bool encrypted) : path_(path), encrypted_(encrypted) {
    const std::unique_ptr<std::FILE, CloseFile> file(openFile(FileName(path.c_str()), L"rb"));
    // An open or read failure leaves fileStream_ null instead of throwing; getInputSource reports
    // it when the stream is first asked for.
    if (!file) return;
    std::string bytes;
    try {
        bytes = readWholeFile(file.get());
    } catch (...) {
        return;
    }
    fileStream_ = std::make_unique<std::istringstream>(bytes);
}

FileReader::~FileReader() = default;

std::istream& FileReader::getInputSource() {
    if (!fileStream_) throw BaseError(L"File [" + path_ + L"] could not be opened.");
    if (!encrypted_) return *fileStream_;
    // The decrypted text is built once and cached, so later calls return the same stream, possibly
    // already read to its end.
    if (!memoryStream_) {
        StringCipher cipher;
        memoryStream_ = std::make_unique<std::istringstream>(toUtf8(cipher.decryptStream(*fileStream_)));
    }
    return *memoryStream_;
}

XmlDocument parseConfigurationDocument(FileReader& reader) {
    std::istream& input = reader.getInputSource();
    std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    return XmlDocument::parseUtf8(bytes);
}

bool loadConfigurationFile(const ConfigurationKind& kind, const std::wstring& path, const std::wstring& namespaceUri,
                           const std::function<void(const XmlDocument&, XPathQuery&)>& read) {
    if (!fileExists(path)) {
        VQ_LOG_WARNING(L"Unable to locate " + std::wstring(kind.kindWord) + L" configuration file: " + path);
        return false;
    }
    try {
        // The second check sits inside the try, so a file that vanished since the first check is
        // logged as unprocessable rather than as missing.
        if (kind.checkExistenceAgain && !fileExists(path))
            throw BaseError(L"File [" + path + L"] does not exist.");
        // Every configuration file read this way is treated as encrypted.
        FileReader reader(path, true);
        XmlDocument document = parseConfigurationDocument(reader);
        XPathQuery query(document, namespaceUri);
        read(document, query);
        return true;
    } catch (...) {
        // Any exception from reading, decrypting, parsing or the callback lands here; the message
        // names the base name, not the full path.
        VQ_LOG_WARNING(L"Unable to process " + std::wstring(kind.kindWord) + L" configuration file: " + kind.baseName);
    }
    return false;
}

}  // namespace vq
