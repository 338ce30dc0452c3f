#pragma once
// The tray log of one test: a machine with the product's data folder, the lines written to the
// user's file, without their time stamps.
#include <fstream>
#include <string>
#include <vector>

#include "foundation/TrayLog.h"
#include "support/TestMachine.h"

namespace traytest {

class TrayLogLines {
public:
    TrayLogLines() {
        machine_.createFolder(DATA_FOLDER + "/log");
        tray::setTrayLogUserName(L"Eve");
    }
    ~TrayLogLines() { tray::setTrayLogUserName(L""); }
    TrayLogLines(const TrayLogLines&) = delete;
    TrayLogLines& operator=(const TrayLogLines&) = delete;

    // The machine the test runs in.
    const testsupport::TestMachine& machine() const { return machine_; }

    // Each line after its time stamp ("yy/mm/dd hh:mm:ss. "), without the line end.
    std::vector<std::string> lines() const {
        std::ifstream file(machine_.hostPath(DATA_FOLDER + "/log/UI_Eve.log"), std::ios::binary);
        std::vector<std::string> found;
        for (std::string line; std::getline(file, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            found.push_back(line.size() > STAMP_LENGTH ? line.substr(STAMP_LENGTH) : line);
        }
        return found;
    }

    // The machine the log is written in.
    testsupport::TestMachine& machine() { return machine_; }

private:
    // The product's data folder of an XP machine without the setup's registry value.
    inline static const std::string DATA_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN";
    static constexpr std::size_t STAMP_LENGTH = 19;

    testsupport::TestMachine machine_;
};

}  // namespace traytest
