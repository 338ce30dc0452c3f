#pragma once
// The file choosers open on the session's screen (a process's GetOpenFileNameW), each showing one
// folder of the machine until the person picks a file or cancels; the answer goes back to the
// process whose thread waits for it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChooserFolders.h"
#include "OpenRequests.h"
#include "ShellPeers.h"
#include "os/Types.h"
#include "protocol/ShellRequests.h"

namespace os::desktop {

// The longest title, filter name or pattern list taken, in characters.
constexpr std::size_t MAX_CHOOSER_TEXT = 260;
// The most kinds of file one chooser offers.
constexpr std::size_t MAX_CHOOSER_FILTERS = 16;
// One process keeps at most this many choosers open (one per thread that shows one).
constexpr std::size_t MAX_CHOOSERS_PER_CLIENT = 8;

class FileChoosers {
public:
    explicit FileChoosers(std::string machineFolder) : folders_(std::move(machineFolder)) {}

    // Opens the chooser on the root of the machine's first drive; its Win32 error otherwise: 87 for
    // texts too long, too many filters, a filter index beyond them, flags the chooser does not
    // serve or a token in use, 8 for too many choosers.
    DWORD open(ClientId client, const protocol::FileChooserOpenRequest& request);
    // The process took the chooser away (its thread ended the wait).
    void close(ClientId client, std::uint64_t token);
    void forgetClient(ClientId client);

    nlohmann::json snapshot() const;
    // {"action":"chooser.show","chooser":3,"folder":"C:\\Program Files","filter":0}: the chooser
    // shows that folder with the files of that filter; an error text when it is refused (and the
    // chooser stays where it was).
    std::optional<std::string> show(const nlohmann::json& action);
    // {"action":"chooser.choose","chooser":3,"name":"Setup.exe"}: one of the shown entries is
    // chosen; the chooser goes and its process learns the entry's path.
    std::optional<std::string> choose(const nlohmann::json& action, ShellPeers& peers);
    // {"action":"chooser.cancel","chooser":3}: the chooser goes, nothing chosen.
    std::optional<std::string> cancel(const nlohmann::json& action, ShellPeers& peers);

private:
    struct Chooser {
        std::uint64_t id = 0;
        ClientId client = 0;
        protocol::FileChooserOpenRequest request;
        ChooserFolder shown;
    };
    OpenRequests<Chooser>::Iterator find(const nlohmann::json& action, std::optional<std::string>& error);
    std::wstring patternsOf(const Chooser& chooser) const;
    void end(OpenRequests<Chooser>::Iterator chooser, std::int64_t result, const std::wstring& path, ShellPeers& peers);

    ChooserFolders folders_;
    OpenRequests<Chooser> choosers_;
};

}  // namespace os::desktop
