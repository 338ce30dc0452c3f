// A session of an ordinary account, whose desktop then runs as that account.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/TestMachine.h"

namespace desktoptest {

// Lets other accounts into the machine and makes the folder of `session` as a logon of nobody
// makes it: "sessions" open to every account (sticky), the session's own folder nobody's alone.
// Call it in ASSERT_NO_FATAL_FAILURE.
inline void makeNobodysSession(testsupport::TestMachine& machine, std::uint32_t session) {
    machine.letOtherAccountsEnter();
    const std::string sessions = machine.hostPath("sessions");
    ASSERT_EQ(::mkdir(sessions.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(sessions.c_str(), 01777), 0);
    const std::string folder = sessions + "/" + std::to_string(session);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), testsupport::NOBODY_UID, testsupport::NOBODY_UID), 0);
}

}  // namespace desktoptest
