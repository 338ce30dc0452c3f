#pragma once
// A machine with the product's configuration folder, and the WARNING lines the configuration
// readers write while the fixture lives.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "UI/ConfigurationFile.h"
#include "os/Text.h"
#include "support/TemporaryMachine.h"
#include "utility/LogCapture.h"
#include "utility/Logger.h"
#include "utility/StringCipher.h"

namespace configurationtest {

const std::wstring ROOT = L"C:\\ProgramData\\KWZ TPN\\TPN";
const std::string CONFIG = "drive_c/ProgramData/KWZ TPN/TPN/config/";

class DiscardOutput : public vq::LogOutput {
public:
    void writeRecord(const vq::LogRecord&) override {}
};

class ConfigurationFixture : public ::testing::Test {
protected:
    void SetUp() override { vq::setConfigurationLogger(&logger); }
    void TearDown() override { vq::setConfigurationLogger(nullptr); }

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

    testsupport::TemporaryMachine machine;
    vq::Logger logger{std::make_unique<DiscardOutput>()};
    vq::LogCapture capture{logger};
};

}  // namespace configurationtest
