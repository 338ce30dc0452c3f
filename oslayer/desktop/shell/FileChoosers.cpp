/*
 * Keeps the file choosers that processes open and serves the person's actions on them. open()
 * checks a request's sizes, filter index and flags, admits it per process, and starts it at the
 * first drive's root under the selected filter. show() moves a chooser to another folder or
 * filter. choose() and cancel() end it, with a path or with none, telling the end through the
 * peers they are given. Folders and their entries always come from ChooserFolders, and they are
 * read again when a name is chosen.
 */
#include "FileChoosers.h"

#include <algorithm>

#include "ShellJson.h"
#include "os/CommonDialogs.h"
#include "os/Errors.h"
#include "os/Text.h"
#include "os/Windows.h"

namespace os::desktop {

namespace {

// The flags a chooser serves: it always shows the machine's folders and offers only existing files.
constexpr std::uint32_t SERVED_FLAGS = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                                       OFN_HIDEREADONLY;

// Folders carry no "size"; files carry theirs in bytes.
nlohmann::json entriesJson(const std::vector<ChooserEntry>& entries) {
    nlohmann::json shown = nlohmann::json::array();
    for (const ChooserEntry& entry : entries) {
        nlohmann::json item = {{"name", utf8(entry.name)}, {"folder", entry.folder}};
        if (!entry.folder) item["size"] = entry.size;
        shown.push_back(std::move(item));
    }
    return shown;
}

// The chooser's own words are German for a German-speaking caller, else English.
const char* languageName(std::uint16_t language) {
    // The low ten bits of a language id hold the primary language: 0x0407 and 0x0807 both give
    // 0x07, and so "de".
    constexpr std::uint16_t LANG_GERMAN = 0x07;
    return (language & 0x3FF) == LANG_GERMAN ? "de" : "en";
}

}  // namespace

DWORD FileChoosers::open(ClientId client, const protocol::FileChooserOpenRequest& request) {
    if (request.title.size() > MAX_CHOOSER_TEXT || request.filters.size() > MAX_CHOOSER_FILTERS ||
        (request.filterIndex != 0 && request.filterIndex >= request.filters.size()) ||
        (request.flags & ~SERVED_FLAGS) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    for (const protocol::FileFilter& filter : request.filters)
        if (filter.name.size() > MAX_CHOOSER_TEXT || filter.patterns.size() > MAX_CHOOSER_TEXT) return ERROR_INVALID_PARAMETER;
    // A nonzero error from admit, checked against MAX_CHOOSERS_PER_CLIENT, is returned as it
    // stands.
    if (DWORD refused = choosers_.admit(client, request.token, MAX_CHOOSERS_PER_CLIENT)) return refused;
    Chooser chooser;
    chooser.client = client;
    chooser.request = request;
    const std::vector<std::wstring> drives = folders_.drives();
    // With no drives, or when the root cannot be opened, the chooser starts with an empty path and
    // no entries; show() can still open a folder later.
    if (!drives.empty()) {
        auto first = folders_.open(drives.front() + L"\\", patternsOf(chooser));
        if (auto* folder = std::get_if<ChooserFolder>(&first)) chooser.shown = std::move(*folder);
    }
    choosers_.add(std::move(chooser));
    return 0;
}

void FileChoosers::close(ClientId client, std::uint64_t token) { choosers_.close(client, token); }

void FileChoosers::forgetClient(ClientId client) { choosers_.forgetClient(client); }

std::wstring FileChoosers::patternsOf(const Chooser& chooser) const {
    // With no filters, every name matches.
    if (chooser.request.filters.empty()) return L"*";
    return chooser.request.filters[chooser.request.filterIndex].patterns;
}

nlohmann::json FileChoosers::snapshot() const {
    nlohmann::json open = nlohmann::json::array();
    nlohmann::json drives = nlohmann::json::array();
    // The drive list is read once and given to every chooser in the snapshot.
    for (const std::wstring& drive : folders_.drives()) drives.push_back(utf8(drive));
    for (const Chooser& chooser : choosers_) {
        nlohmann::json filters = nlohmann::json::array();
        for (const protocol::FileFilter& filter : chooser.request.filters)
            filters.push_back({{"name", utf8(filter.name)}, {"patterns", utf8(filter.patterns)}});
        open.push_back({{"id", chooser.id},
                        {"owner", chooser.request.owner == 0 ? nlohmann::json(nullptr)
                                                             : nlohmann::json(windowText(chooser.request.owner))},
                        {"title", utf8(chooser.request.title)},
                        {"filters", filters},
                        {"filter", chooser.request.filterIndex},
                        {"language", languageName(chooser.request.language)},
                        {"drives", drives},
                        {"folder", utf8(chooser.shown.path)},
                        {"entries", entriesJson(chooser.shown.entries)}});
    }
    return open;
}

OpenRequests<FileChoosers::Chooser>::Iterator FileChoosers::find(const nlohmann::json& action,
                                                                std::optional<std::string>& error) {
    std::int64_t id = 0;
    if ((error = ActionField::number(action, "chooser", id))) return choosers_.end();
    const auto found = choosers_.find(id);
    if (found == choosers_.end()) error = "no file chooser " + std::to_string(id) + " is open";
    return found;
}

std::optional<std::string> FileChoosers::show(const nlohmann::json& action) {
    std::optional<std::string> error;
    const auto chooser = find(action, error);
    if (error) return error;
    std::string folder;
    if (auto missing = ActionField::text(action, "folder", folder)) return missing;
    std::uint32_t filterIndex = chooser->request.filterIndex;
    if (action.contains("filter")) {
        std::int64_t given = 0;
        if (auto missing = ActionField::number(action, "filter", given)) return missing;
        // max(size, 1) lets filter 0 be chosen on a chooser without filters; with 3 filters, 0..2
        // are accepted.
        if (given < 0 || static_cast<std::size_t>(given) >= std::max<std::size_t>(chooser->request.filters.size(), 1))
            return std::string("the chooser has no filter ") + std::to_string(given);
        filterIndex = static_cast<std::uint32_t>(given);
    }
    // The folder is opened for a copy, so a refused folder leaves the chooser as it was; filter
    // and folder change together only on success.
    Chooser wanted = *chooser;
    wanted.request.filterIndex = filterIndex;
    auto opened = folders_.open(utf8ToWide(folder), patternsOf(wanted));
    if (auto* refused = std::get_if<std::string>(&opened)) return *refused;
    chooser->request.filterIndex = filterIndex;
    chooser->shown = std::move(std::get<ChooserFolder>(opened));
    return std::nullopt;
}

std::optional<std::string> FileChoosers::choose(const nlohmann::json& action, ShellPeers& peers) {
    std::optional<std::string> error;
    const auto chooser = find(action, error);
    if (error) return error;
    std::string name;
    if (auto missing = ActionField::text(action, "name", name)) return missing;
    const std::wstring wanted = utf8ToWide(name);
    // Only what the person sees, and it must still be there: the folder is read again.
    const auto shown = std::find_if(chooser->shown.entries.begin(), chooser->shown.entries.end(),
                                    [&](const ChooserEntry& entry) { return entry.name == wanted; });
    if (shown == chooser->shown.entries.end()) return "the chooser shows no \"" + name + "\"";
    // Reading the shown path again applies all of open()'s checks anew, so a folder that has
    // become unreachable since it was shown refuses the choice.
    auto again = folders_.open(chooser->shown.path, patternsOf(*chooser));
    if (auto* refused = std::get_if<std::string>(&again)) return *refused;
    const std::vector<ChooserEntry>& now = std::get<ChooserFolder>(again).entries;
    if (std::none_of(now.begin(), now.end(), [&](const ChooserEntry& entry) { return entry.name == wanted; }))
        return "\"" + name + "\" is gone";
    std::wstring path = chooser->shown.path;
    // The root already ends in '\': "C:\" with "a.exe" gives "C:\a.exe", while "C:\Games" gives
    // "C:\Games\a.exe".
    if (path.back() != L'\\') path += L'\\';
    end(chooser, IDOK, path + wanted, peers);
    return std::nullopt;
}

std::optional<std::string> FileChoosers::cancel(const nlohmann::json& action, ShellPeers& peers) {
    std::optional<std::string> error;
    const auto chooser = find(action, error);
    if (error) return error;
    end(chooser, IDCANCEL, std::wstring(), peers);
    return std::nullopt;
}

void FileChoosers::end(OpenRequests<Chooser>::Iterator chooser, std::int64_t result, const std::wstring& path,
                       ShellPeers& peers) {
    protocol::ShellEvent ended;
    ended.kind = protocol::ShellEvent::Kind::ChooserEnded;
    // IDOK comes with the full path, IDCANCEL with an empty text.
    ended.value = result;
    ended.text = path;
    // The event goes out through `peers`, which from DesktopShell is its EndedRequests, so the
    // token is noted as ended.
    choosers_.endRequest(chooser, ended, peers);
}

}  // namespace os::desktop
