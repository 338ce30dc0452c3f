#pragma once
// A file that exists once per language, in sub-folders named by language codes ("EN_US",
// "DE_DE" ...) below a base folder, which may hold a copy itself. Finds the folders that hold the
// file, picks one for a requested language with fixed fallbacks and builds its path; also keeps the
// display labels of languages, so that a language list offers only the languages whose folder
// holds the file.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vq {

class LanguagePickedFile {
public:
    static constexpr std::uint32_t NO_FURTHER_LABEL = 0xE0002001;
    static constexpr std::uint32_t FALLBACK_PICKED = 0xE0002002;
    static constexpr std::uint32_t NOTHING_PICKED = 0xE0002003;
    static constexpr const wchar_t* BASE_FOLDER = L".";  // the base folder itself, as a language folder
    static constexpr const wchar_t* DEFAULT_LANGUAGE = L"EN_US";

    // Base ".", file "*": the owner sets both before picking.
    LanguagePickedFile();
    LanguagePickedFile(const std::wstring& base, const std::wstring& file);
    virtual ~LanguagePickedFile();

    void setBase(const std::wstring& base) { base_ = base; }
    void setFile(const std::wstring& file) { file_ = file; }

    // base, "\" + folder unless the folder is ".", then "\" + file.
    void buildPath(const std::wstring& folder, std::wstring& out) const;
    // Whether the file exists in the folder; never for "..".
    bool hasFileIn(const std::wstring& folder) const;
    // Adds every sub-folder of the base folder that holds the file (upper-cased; "." for the base
    // folder itself) to the available folders, which are never emptied. Returns 0.
    std::uint32_t scanFolders();
    // Appends the code, upper-cased, to the fallbacks; an empty code is ignored.
    void addFallback(const std::wstring& code);
    // Appends "EN_US", the user's and the system's locale codes and "."; returns 0.
    std::uint32_t addDefaultFallbacks();
    // Picks the requested language, else the first available fallback: 0, FALLBACK_PICKED or
    // NOTHING_PICKED (no folder is picked then).
    std::uint32_t pick(const std::wstring& language);
    // addDefaultFallbacks, scanFolders and pick; the first non-zero result ends it.
    std::uint32_t pickLanguage(const std::wstring& language);
    // The picked folder's path and 0; NOTHING_PICKED with `out` unchanged when none is picked.
    std::uint32_t getPath(std::wstring& out) const;
    // The folder picked by the last pick, upper-cased; empty when none.
    const std::wstring& picked() const { return picked_; }

    // A label already known keeps its first code; the label is listed again either way. Returns 0.
    std::uint32_t addLabel(const std::wstring& code, const std::wstring& label);
    std::uint32_t clearLabels();
    bool codeForLabel(const std::wstring& label, std::wstring& out) const;
    // codeForLabel, and true only when that language's folder holds the file.
    bool labelIsAvailable(const std::wstring& label, std::wstring& out) const;
    // Sorts the labels and gives the first whose language is available: 0, or NO_FURTHER_LABEL.
    std::uint32_t firstAvailableLabel(std::wstring& outCode, std::wstring& outLabel);
    // The next such label after the last one given: 0, or NO_FURTHER_LABEL.
    std::uint32_t nextAvailableLabel(std::wstring& outCode, std::wstring& outLabel);

private:
    std::uint32_t availableLabelFromCursor(std::wstring& outCode, std::wstring& outLabel);

    std::wstring base_;
    std::wstring file_;
    std::wstring requested_;
    std::wstring picked_;
    std::set<std::wstring> available_;
    std::map<std::wstring, std::wstring> labels_;
    std::vector<std::wstring> labelList_;
    std::vector<std::wstring> fallbacks_;
    std::size_t cursor_ = 0;
};

}  // namespace vq
