#pragma once
// A test fixture with a fresh machine folder, and what a test reads back from the files in it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/TemporaryMachine.h"

namespace testsupport {

// The bytes of a host file; empty when it cannot be read.
inline std::string readHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class MachineFolderTest : public ::testing::Test {
protected:
    // By paths below the machine folder ("drive_c/a.log").
    std::string read(const std::string& relative) const { return readHostFile(machine.hostPath(relative)); }
    bool present(const std::string& relative) const { return std::ifstream(machine.hostPath(relative)).good(); }

    TemporaryMachine machine;
};

}  // namespace testsupport
