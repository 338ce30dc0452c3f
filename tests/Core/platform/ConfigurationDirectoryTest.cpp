// Where the configuration readers look: the product's data folder when it is found and exists,
// else the installation root. The data folder is found anew by each program, so each case runs as a
// program installed in a machine of its own and reports what its readers read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlatformProbe.h"
#include "UI/ConfigurationFile.h"
#include "UI/LanguageSupport.h"
#include "UI/ProductParameters.h"
#include "UI/ReportableEvents.h"
#include "oslayer/RegistryTestSupport.h"
#include "os/Text.h"
#include "platform/ConfigurationDirectory.h"
#include "utility/StringCipher.h"

namespace {

using platformtest::runProbe;
using platformtest::utf8;
using testsupport::TestMachine;

const char* const NOTHING_READ = "nothing read";

// The version of what a reader read.
std::string versionRead(bool loaded, const std::wstring& version) { return loaded ? utf8(version) : NOTHING_READ; }

KWZ_CHILD_MAIN(ConfigurationOfTheProgram) {
    std::wstring folder;
    vq::getConfigurationDirectory(folder);
    vq::ProductParameters parameters;
    const bool parametersRead = parameters.load();
    vq::LanguageSupport languages;
    const bool languagesRead = languages.load();
    vq::ReportableEvents events;
    const bool eventsRead = events.load(L"EN_US");
    return testsupport::writeChildReport(arguments.at(0),
                                         {{"folder", utf8(folder)},
                                          {"product parameters", versionRead(parametersRead, parameters.getVersion())},
                                          {"language support", versionRead(languagesRead, languages.getVersion())},
                                          {"reportable events", versionRead(eventsRead, events.getVersion())}})
               ? 0
               : 1;
}

// The three configuration files below `hostFolder`, enciphered as setup installs them, each with the
// version `version`.
void installConfiguration(TestMachine& machine, const std::string& hostFolder, const std::wstring& version) {
    struct File {
        const char* path;
        const wchar_t* root;
        const wchar_t* namespacePath;
    } files[] = {
        {"config/ProductParameters.xml", L"productParameters", vq::ProductParameters::NAMESPACE_PATH},
        {"config/LanguageSupport.xml", L"languageSupport", vq::LanguageSupport::NAMESPACE_PATH},
        {"config/EN_US/ReportableEvents.xml", L"reportableEvents", vq::ReportableEvents::NAMESPACE_PATH},
    };
    for (const File& file : files) {
        const std::wstring document = L"<c:" + std::wstring(file.root) + L" xmlns:c=\"" +
                                      vq::CONFIGURATION_NAMESPACE_HOST + file.namespacePath + L"\" version=\"" +
                                      version + L"\"/>";
        machine.createFile(hostFolder + "/" + file.path, vq::StringCipher().encryptBytes(os::toUtf16le(document)));
    }
}

TEST(ConfigurationDirectory, IsTheDataFolderWhenItExistsElseTheInstallationRoot) {
    TestMachine machine(TestMachine::windows7x64());
    const std::filesystem::path program = machine.hostPath("drive_c/Program Files/KWZ TPN/bin/KWZTPNUI.exe");
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), program);
    installConfiguration(machine, "drive_c/Program Files/KWZ TPN", L"installation root");
    const std::string INSTALL_ROOT = "C:\\Program Files\\KWZ TPN";
    const auto configurationOfTheProgram = [&] {
        return runProbe(machine, "ConfigurationOfTheProgram", {}, std::nullopt, program);
    };

    testsupport::ChildReport withoutDataFolder = configurationOfTheProgram();
    EXPECT_EQ(withoutDataFolder["folder"], INSTALL_ROOT);
    EXPECT_EQ(withoutDataFolder["product parameters"], "installation root");
    EXPECT_EQ(withoutDataFolder["language support"], "installation root");
    EXPECT_EQ(withoutDataFolder["reportable events"], "installation root");

    // The folder the setup stored does not exist: it cannot serve.
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ\\KWZ TPN\\TPN", L"AppDataDirectory",
                                  os::REG_SZ, registrytest::sz(L"C:\\ProgramData\\KWZ\\Data")),
              0);
    testsupport::ChildReport storedButMissing = configurationOfTheProgram();
    EXPECT_EQ(storedButMissing["folder"], INSTALL_ROOT);
    EXPECT_EQ(storedButMissing["product parameters"], "installation root");

    // Once the data folder exists it is the configuration folder, whether or not it holds the files.
    machine.createFolder("drive_c/ProgramData/KWZ/Data");
    testsupport::ChildReport emptyDataFolder = configurationOfTheProgram();
    EXPECT_EQ(emptyDataFolder["folder"], "C:\\ProgramData\\KWZ\\Data");
    EXPECT_EQ(emptyDataFolder["product parameters"], NOTHING_READ);
    EXPECT_EQ(emptyDataFolder["language support"], NOTHING_READ);
    EXPECT_EQ(emptyDataFolder["reportable events"], NOTHING_READ);

    installConfiguration(machine, "drive_c/ProgramData/KWZ/Data", L"data folder");
    testsupport::ChildReport withDataFolder = configurationOfTheProgram();
    EXPECT_EQ(withDataFolder["folder"], "C:\\ProgramData\\KWZ\\Data");
    EXPECT_EQ(withDataFolder["product parameters"], "data folder");
    EXPECT_EQ(withDataFolder["language support"], "data folder");
    EXPECT_EQ(withDataFolder["reportable events"], "data folder");
}

}  // namespace
