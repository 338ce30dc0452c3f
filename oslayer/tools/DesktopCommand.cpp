/*
 * Runs the desktop command. It pulls --session out of the words and chooses one of three outputs:
 * the browser address, the state, or the result of one action. It talks to the session's desktop
 * through DesktopClient and reindents its JSON answers for reading. For an action, the exit status
 * comes from the result.
 */
#include "DesktopCommand.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ToolErrors.h"
#include "machine-core/DesktopClient.h"
#include "machine-core/MachineConfig.h"
#include "protocol/DesktopRequests.h"

namespace machinetool {

namespace {

constexpr std::uint32_t DEFAULT_SESSION = 1;

std::uint32_t parseSession(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul would accept leading spaces, a sign or trailing text, so the first character must be
    // a digit and end must reach the terminator. "12a" stops at 'a' and is refused. A value above
    // 32 bits is refused even where unsigned long is wider.
    if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || value > 0xFFFFFFFFul)
        throw UsageError("--session takes a session number");
    return static_cast<std::uint32_t>(value);
}

// The desktop's JSON, indented for a person; its texts may hold anything, which is replaced.
std::string readable(const std::string& text) {
    // Parsing without exceptions marks a text that is not JSON as discarded, and such a text is
    // printed as it came.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return text;
    // Indents by two spaces, keeps non-ASCII characters as they are, and replaces invalid UTF-8
    // instead of throwing.
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The address a browser opens the session at, as the desktop wrote it for the session's account.
std::string browserUrl(const std::string& machineFolder, std::uint32_t session) {
    const std::string file = os::protocol::sessionFolder(machineFolder, session) + "/" + os::protocol::BROWSER_URL_FILE;
    std::ifstream in(file);
    std::string url;
    if (!in || !std::getline(in, url) || url.empty())
        throw std::runtime_error("cannot read the desktop's address " + file +
                                 " (it is readable by the session's account only)");
    return url;
}

}  // namespace

int runDesktopCommand(const std::string& machineFolder, const std::vector<std::string>& arguments) {
    std::uint32_t session = DEFAULT_SESSION;
    std::vector<std::string> rest;
    // --session may stand anywhere, and the last one wins; every other word is kept, in order, for
    // the choice below.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--session") {
            if (i + 1 == arguments.size()) throw UsageError("--session takes a session number");
            session = parseSession(arguments[++i]);
        } else {
            rest.push_back(arguments[i]);
        }
    }
    const bool showUrl = rest.empty();
    const bool showState = rest.size() == 1 && rest[0] == "state";
    if (!showUrl && !showState && !(rest.size() == 2 && rest[0] == "act"))
        throw UsageError("desktop takes nothing, state, or act and one action as JSON");
    // Runs before the client is made, so a folder that is not a machine is refused before any
    // desktop is reached.
    os::detail::readMachineConfig(machineFolder);  // refuses a folder that is no machine
    os::detail::DesktopClient desktop(machineFolder, session);
    if (showUrl) {
        std::cout << browserUrl(machineFolder, session) << "\n";
        return EXIT_SUCCESS;
    }
    if (showState) {
        std::cout << readable(desktop.state()) << "\n";
        return EXIT_SUCCESS;
    }
    const std::string result = desktop.act(rest[1]);
    std::cout << readable(result) << "\n";
    nlohmann::json parsed = nlohmann::json::parse(result, nullptr, false);
    // Success depends only on the result being an object with an "ok" key, whatever that key's
    // value.
    return parsed.is_object() && parsed.contains("ok") ? EXIT_SUCCESS : EXIT_FAILED;
}

}  // namespace machinetool
