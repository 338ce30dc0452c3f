#pragma once
// A machine with the product's configuration folder, and the lines the configuration readers log
// while the fixture lives. The machine plays Windows XP and holds the product's data folder below
// the common application data, so that folder is the configuration folder; it is spelled as the
// platform computes it, in upper case.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "UI/ConfigurationFile.h"
#include "os/Text.h"
#include "support/TestMachine.h"
#include "utility/LogCapture.h"
#include "utility/StringCipher.h"

namespace configurationtest {

const std::wstring ROOT = L"C:\\DOCUMENTS AND SETTINGS\\ALL USERS\\APPLICATION DATA\\KWZ TPN\\TPN";
const std::string DATA_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN";
const std::string CONFIG = DATA_FOLDER + "/config/";

class ConfigurationFixture : public ::testing::Test {
protected:
    ConfigurationFixture() { machine.createFolder(DATA_FOLDER); }

    // Installs an enciphered sample of outside/config under the same path below the folder.
    void installSample(const std::string& name) {
        std::ifstream sample(std::string(KWZ_SAMPLE_CONFIG) + "/" + name, std::ios::binary);
        ASSERT_TRUE(sample) << name;
        machine.createFile(CONFIG + name, std::string(std::istreambuf_iterator<char>(sample), {}));
    }
    // Installs a document enciphered as setup would: UTF-16LE, then the string cipher.
    void installEnciphered(const std::string& name, const std::wstring& document) {
        machine.createFile(CONFIG + name, vq::StringCipher().encryptBytes(os::toUtf16le(document)));
    }

    testsupport::TestMachine machine;
    // The lines a log file would get; the file calls' own FINEST lines are no concern here.
    vq::LogCapture capture{vq::LOG_STANDARD_ALL_COMPONENTS};
};

}  // namespace configurationtest
