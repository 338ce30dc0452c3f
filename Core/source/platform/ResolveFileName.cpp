// The canonical form of paths from outside the process. The steps run in a fixed order, each on the
// input or on what the steps before it produced, as noted at each step; a step that cannot do its
// work leaves the text as it was.
#include <boost/tokenizer.hpp>
#include <optional>
#include <string>

#include "os/Text.h"
#include "platform/FileCalls.h"
#include "platform/FileName.h"
#include "platform/PathResolution.h"
#include "platform/PlatformInfo.h"
#include "platform/SpecialFolders.h"
#include "utility/SystemStrings.h"

namespace vq {

namespace {

constexpr const wchar_t* STREAM_MARKER = L":$";
constexpr const wchar_t* SYSTEM_ROOT_PREFIX = L"\\SYSTEMROOT";
constexpr const wchar_t* NT_OBJECT_PREFIX = L"\\??\\";
constexpr const wchar_t* DOUBLE_SEPARATOR = L"\\\\";
constexpr wchar_t SHORT_NAME_MARK = L'~';
constexpr wchar_t VARIABLE_MARK = L'%';
constexpr wchar_t SWITCH_MARK = L'/';
constexpr wchar_t SPACE = L' ';

bool contains(const std::wstring& text, wchar_t c) { return text.find(c) != std::wstring::npos; }
bool contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

bool beginsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() && os::equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// Whether `path` lies in `folder` (or is it): the prefix must end where a path part ends.
bool liesIn(const std::wstring& path, const std::wstring& folder) {
    return beginsWithNoCase(path, folder) &&
           (path.size() == folder.size() || path[folder.size()] == PATH_SEPARATOR || folder.back() == PATH_SEPARATOR);
}

std::wstring upper(const std::wstring& text) { return os::toUpperUnicode(text); }

std::optional<std::wstring> longPathName(const std::wstring& path) {
    StackStringTempl<> found;
    if (getLongPathName(StackStringTempl<>(path), found) == 0) return std::nullopt;
    return found.str();
}

// Short names part by part: the path is built again from its parts, and after each part the path
// built so far is replaced by its long name when the system knows one. Nothing when no part had one.
std::optional<std::wstring> longNamesPartByPart(const std::wstring& text, bool upperCase) {
    using Tokenizer = boost::tokenizer<boost::char_separator<wchar_t>, std::wstring::const_iterator, std::wstring>;
    const boost::char_separator<wchar_t> separator(L"\\");
    std::wstring built;
    bool found = false;
    for (const std::wstring& part : Tokenizer(text, separator)) {
        if (!built.empty()) built += PATH_SEPARATOR;
        built += part;
        if (std::optional<std::wstring> longer = longPathName(built)) {
            built = upperCase ? upper(*longer) : *longer;
            found = true;
        }
    }
    if (!found) return std::nullopt;
    if (!text.empty() && text[0] == PATH_SEPARATOR && (built.empty() || built[0] != PATH_SEPARATOR))
        built.insert(built.begin(), PATH_SEPARATOR);
    return built;
}

class Resolution {
public:
    explicit Resolution(std::wstring input) : input_(std::move(input)) {}

    bool run(std::wstring& out) {
        removeStream();
        mapNativeAndVariableForms();
        expandShortNames();
        mapForWow64();
        markSeparators();
        if (changed_) normalise();
        out = output_;
        return resolved_;
    }

private:
    // The text later steps work on: what earlier steps resolved, else the input.
    const std::wstring& current() const { return resolved_ ? output_ : input_; }

    void set(std::wstring text, bool changed = true) {
        output_ = std::move(text);
        resolved_ = true;
        changed_ = changed_ || changed;
    }

    // "C:\x.exe:$DATA" names the file's data stream; the file is C:\x.exe. Arguments after a space
    // stay.
    void removeStream() {
        const std::size_t marker = input_.find(STREAM_MARKER);
        if (marker == std::wstring::npos) return;
        const std::size_t space = input_.find(SPACE, marker);
        set(input_.substr(0, marker) + (space == std::wstring::npos ? std::wstring() : input_.substr(space)));
    }

    void mapNativeAndVariableForms() {
        const std::wstring systemRoot(SYSTEM_ROOT_PREFIX);
        const std::wstring ntObjects(NT_OBJECT_PREFIX);
        if (beginsWithNoCase(input_, systemRoot)) {
            StackStringTempl<> windows;
            getWindowsDirectoryInto(windows);
            set(windows.str() + input_.substr(systemRoot.size()));
        } else if (beginsWithNoCase(input_, ntObjects)) {
            set(input_.substr(ntObjects.size()), false);
        } else if (!input_.empty() && input_[0] == VARIABLE_MARK) {
            StackStringTempl<> expanded;
            const bool succeeded = expandEnvironmentStrings(input_.c_str(), expanded) != 0;
            output_ = expanded.str();
            resolved_ = succeeded;
            changed_ = changed_ || succeeded;
        } else if (contains(input_, SHORT_NAME_MARK)) {
            std::optional<std::wstring> longer = longPathName(input_);
            output_ = longer.value_or(std::wstring());
            resolved_ = longer.has_value();
            changed_ = changed_ || resolved_;
        }
    }

    void expandShortNames() {
        if (resolved_ && contains(output_, SHORT_NAME_MARK)) {
            if (std::optional<std::wstring> longer = longPathName(output_)) set(*longer);
        }
        const std::wstring& text = current();
        if (!contains(text, SHORT_NAME_MARK)) return;
        if (std::optional<std::wstring> longer = longNamesPartByPart(text, false)) set(*longer);
    }

    // A 32-bit process on 64-bit Windows sees the 32-bit system folder under the system folder's
    // name, and the shell shows it the 32-bit program folder: paths from outside mean the real ones.
    void mapForWow64() {
        if (!isWow64()) return;
        const std::wstring system = getSystemDirectory().str();
        const std::wstring sysnative = getSysnativeDirectory().str();
        if (!system.empty() && !sysnative.empty() && liesIn(current(), system))
            set(sysnative + current().substr(system.size()));

        const std::wstring programFiles = getProgramFilesDirectory().str();
        const std::wstring programFilesX86 = getProgramFilesX86Directory().str();
        if (programFiles.empty() || programFilesX86.empty()) return;
        const std::wstring path = current();
        if (!liesIn(path, programFiles) || fileExists(path.c_str())) return;
        const std::wstring candidate = programFilesX86 + path.substr(programFiles.size());
        if (fileExists(candidate.c_str())) set(candidate);
    }

    void markSeparators() {
        const std::wstring& text = current();
        if (!contains(text, SWITCH_MARK) && !contains(text, DOUBLE_SEPARATOR)) return;
        set(text);
    }

    // Upper case, one "\" between parts (a leading "\\" stays), and everything after " /" kept as
    // command-line switches; then short names that are left.
    void normalise() {
        std::wstring result;
        std::size_t pathEnd = output_.size();
        for (std::size_t i = 0; i < output_.size(); ++i) {
            const wchar_t c = output_[i];
            if (c == SWITCH_MARK && i > 0 && output_[i - 1] == SPACE) {
                pathEnd = result.size();
                result += upper(output_.substr(i));
                break;
            }
            if (c == SWITCH_MARK || c == PATH_SEPARATOR) {
                const bool leadingPair = i == 1 && (output_[0] == SWITCH_MARK || output_[0] == PATH_SEPARATOR);
                if (result.empty() || result.back() != PATH_SEPARATOR || leadingPair) result += PATH_SEPARATOR;
                continue;
            }
            result += os::upperUnicode(c);
        }
        if (result.substr(0, pathEnd).find(PATH_SEPARATOR) != std::wstring::npos && contains(result, SHORT_NAME_MARK)) {
            if (std::optional<std::wstring> longer = longPathName(result)) result = upper(*longer);
            if (contains(result, SHORT_NAME_MARK)) {
                if (std::optional<std::wstring> longer = longNamesPartByPart(result, true)) {
                    result = *longer;
                    resolved_ = true;
                }
            }
        }
        output_ = result;
    }

    const std::wstring input_;
    std::wstring output_;
    bool resolved_ = false;
    bool changed_ = false;
};

}  // namespace

bool resolveFileName(StackStringTempl<>& out, const StackStringTempl<>& input) {
    std::wstring resolved;
    const bool result = Resolution(input.str()).run(resolved);
    out.assign(resolved);
    return result;
}

}  // namespace vq
