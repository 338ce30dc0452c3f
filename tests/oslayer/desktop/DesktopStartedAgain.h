// Tests of what a program's desktop shows again after the desktop ended and a new one started.
#pragma once

#include <signal.h>

#include <exception>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "machine-core/DesktopClient.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace desktoptest {

// Kills the session's desktop and waits for the one started in its place to show the first of
// `list` ("boxes", "menus", "choosers") in its state, which the program sends again; null when it
// never does. `client` is the test's connection to session 1's desktop: dropped, and made again on
// its next use.
inline nlohmann::json shownAgainByADesktopStartedAgain(testsupport::TestMachine& machine,
                                                       std::unique_ptr<os::detail::DesktopClient>& client,
                                                       const std::string& list) {
    auto connection = [&]() -> os::detail::DesktopClient& {
        if (!client) client = std::make_unique<os::detail::DesktopClient>(machine.root(), 1);
        return *client;
    };
    if (::kill(connection().desktopPid(), SIGKILL) != 0) return nullptr;
    client.reset();
    nlohmann::json shown;
    std::string seen;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        try {
            const nlohmann::json now = nlohmann::json::parse(connection().state());
            seen = now.dump();
            if (now[list].empty()) return false;
            shown = now[list][0];
            return true;
        } catch (const std::exception& failure) {
            seen = failure.what();
            client.reset();
            return false;
        }
    }, [&] { return seen; }));
    return shown;
}

}  // namespace desktoptest
