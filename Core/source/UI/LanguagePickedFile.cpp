/*
 * Picks which language folder supplies a file. scanFolders records, uppercased, every entry under
 * base_ that holds file_. pick then chooses the requested code if it is present, or else the first
 * of the fallbacks added by addDefaultFallbacks, and getPath builds the file's path from that
 * pick. Separately, display labels mapped to codes can be walked in sorted order, skipping labels
 * whose code has no folder. cursor_ is shared by firstAvailableLabel and nextAvailableLabel, so
 * the first must be called before the second.
 */
#include "UI/LanguagePickedFile.h"

#include <algorithm>

#include "UI/LocaleTable.h"
#include "os/Locale.h"
#include "platform/FileCalls.h"
#include "utility/FileSystem.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr const wchar_t* PARENT_FOLDER = L"..";
constexpr const wchar_t* EVERY_ENTRY = L"*";

// Takes its argument by value so the caller's string stays unchanged.
std::wstring upperCased(std::wstring text) {
    toUpper(text);
    return text;
}

}  // namespace

LanguagePickedFile::LanguagePickedFile() : base_(BASE_FOLDER), file_(L"*") {}

LanguagePickedFile::LanguagePickedFile(const std::wstring& base, const std::wstring& file) : base_(base), file_(file) {}

LanguagePickedFile::~LanguagePickedFile() = default;

void LanguagePickedFile::buildPath(const std::wstring& folder, std::wstring& out) const {
    out = base_;
    // Passing BASE_FOLDER means the file sits directly in base_; otherwise, for example, base B,
    // file F and folder FR_FR give B\FR_FR\F.
    if (folder != BASE_FOLDER) out += L"\\" + folder;
    out += L"\\" + file_;
}

bool LanguagePickedFile::hasFileIn(const std::wstring& folder) const {
    // The parent entry is never counted as a language folder.
    if (folder == PARENT_FOLDER) return false;
    std::wstring path;
    buildPath(folder, path);
    return fileExists(FileName(path.c_str()));
}

std::uint32_t LanguagePickedFile::scanFolders() {
    // Only a folder can hold the file, so the entries that do are the language folders.
    for (const std::wstring& name : FileSystem::listDirectory(base_, EVERY_ENTRY))
        if (hasFileIn(name)) available_.insert(upperCased(name));
    return 0;
}

void LanguagePickedFile::addFallback(const std::wstring& code) {
    // Empty codes are skipped, and the order of addition is the order of preference used by pick.
    if (!code.empty()) fallbacks_.push_back(upperCased(code));
}

std::uint32_t LanguagePickedFile::addDefaultFallbacks() {
    // Preference runs DEFAULT_LANGUAGE, then the user's locale, then the system's locale, then the
    // base folder itself. Each call appends all four again, but duplicates do not change which
    // entry pick finds first.
    addFallback(DEFAULT_LANGUAGE);
    addFallback(localeNameFromLcid(os::LOCALE_USER_DEFAULT));
    addFallback(localeNameFromLcid(os::LOCALE_SYSTEM_DEFAULT));
    addFallback(BASE_FOLDER);
    return 0;
}

std::uint32_t LanguagePickedFile::pick(const std::wstring& language) {
    requested_ = upperCased(language);
    picked_.clear();
    // An exact match after uppercasing wins and returns 0. For example, a request for de_de with
    // no DE_DE folder, but with a folder matching the user's locale, returns FALLBACK_PICKED and
    // picks that folder.
    if (available_.count(requested_) != 0) {
        picked_ = requested_;
        return 0;
    }
    auto fallback = std::find_if(fallbacks_.begin(), fallbacks_.end(),
                                 [this](const std::wstring& code) { return available_.count(code) != 0; });
    // picked_ stays empty here, so getPath also reports NOTHING_PICKED.
    if (fallback == fallbacks_.end()) return NOTHING_PICKED;
    picked_ = *fallback;
    return FALLBACK_PICKED;
}

std::uint32_t LanguagePickedFile::pickLanguage(const std::wstring& language) {
    // The first two steps always return 0, so the result is in effect pick's.
    std::uint32_t result = addDefaultFallbacks();
    if (result == 0) result = scanFolders();
    if (result == 0) result = pick(language);
    return result;
}

std::uint32_t LanguagePickedFile::getPath(std::wstring& out) const {
    // out is left untouched when nothing is picked.
    if (picked_.empty()) return NOTHING_PICKED;
    buildPath(picked_, out);
    return 0;
}

std::uint32_t LanguagePickedFile::addLabel(const std::wstring& code, const std::wstring& label) {
    // emplace keeps the first code given for a repeated label, yet labelList_ still receives the
    // label again, so the walk visits it twice.
    labels_.emplace(label, upperCased(code));
    labelList_.push_back(label);
    return 0;
}

std::uint32_t LanguagePickedFile::clearLabels() {
    labels_.clear();
    labelList_.clear();
    cursor_ = 0;
    return 0;
}

bool LanguagePickedFile::codeForLabel(const std::wstring& label, std::wstring& out) const {
    out.clear();
    auto found = labels_.find(label);
    if (found == labels_.end()) return false;
    out = found->second;
    return true;
}

bool LanguagePickedFile::labelIsAvailable(const std::wstring& label, std::wstring& out) const {
    return codeForLabel(label, out) && available_.count(out) != 0;
}

std::uint32_t LanguagePickedFile::firstAvailableLabel(std::wstring& outCode, std::wstring& outLabel) {
    // Sorting makes the walk alphabetical by label, whatever order addLabel was called in.
    std::sort(labelList_.begin(), labelList_.end());
    cursor_ = 0;
    return availableLabelFromCursor(outCode, outLabel);
}

std::uint32_t LanguagePickedFile::nextAvailableLabel(std::wstring& outCode, std::wstring& outLabel) {
    // Moves past the label returned last; once at the end it stays there and the walk reports
    // NO_FURTHER_LABEL.
    if (cursor_ < labelList_.size()) ++cursor_;
    return availableLabelFromCursor(outCode, outLabel);
}

std::uint32_t LanguagePickedFile::availableLabelFromCursor(std::wstring& outCode, std::wstring& outLabel) {
    std::wstring code;
    while (cursor_ < labelList_.size() && !labelIsAvailable(labelList_[cursor_], code)) ++cursor_;
    // Labels with no mapping, or whose code has no folder, are skipped; both outputs are untouched
    // when none remain.
    if (cursor_ == labelList_.size()) return NO_FURTHER_LABEL;
    outLabel = labelList_[cursor_];
    outCode = code;
    return 0;
}

}  // namespace vq
