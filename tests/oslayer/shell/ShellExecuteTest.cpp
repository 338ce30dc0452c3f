// The shell's opening of files in a machine: the program associated with a document's type
// (FindExecutableW) through the registry's classes, and programs and documents opened
// (ShellExecuteW).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "oslayer/ProcessPeerTestSupport.h"
#include "oslayer/RegistryTestSupport.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Registry.h"
#include "os/Shell.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using processtest::PEER_PROGRAM;

// ShellExecuteW and FindExecutableW return an HINSTANCE that carries an int. Values above 32 mean
// success, and 32 or less are SE_ERR codes.
int resultOf(os::HINSTANCE result) { return static_cast<int>(reinterpret_cast<std::intptr_t>(result)); }

// The names in a folder of the host, for the message of a wait for a file that did not come.
std::string folderListing(const std::string& folder) {
    // The error_code overload keeps an unreadable folder from throwing. The listing is then empty,
    // and the function reports "nothing".
    std::string names;
    std::error_code unreadable;
    for (const auto& entry : std::filesystem::directory_iterator(folder, unreadable))
        names += entry.path().filename().string() + " ";
    return names.empty() ? "nothing" : names;
}

class ShellExecute : public ::testing::Test {
protected:
    // Both documents exist in C:\Help, but no type is associated until a test calls associate.
    void SetUp() override {
        processtest::installProcessPeer(machine_.root());
        machine_.createFile("drive_c/Help/Product.chm", "help");
        machine_.createFile("drive_c/Help/notes.xyz", "notes");
    }

    // Registers `command` as the "open" command of the type `extension` (class `fileClass`).
    void associate(const std::wstring& extension, const std::wstring& fileClass, const std::wstring& command,
                   os::DWORD type = os::REG_SZ) {
        // The extension key's default value names the class. The class's shell\open\command
        // default value holds the command line. The same handle is reused for the second key.
        os::UniqueRegistryKey key;
        ASSERT_EQ(registrytest::create(os::HKEY_CLASSES_ROOT, extension, key), os::ERROR_SUCCESS);
        // The empty name addresses the key's default value.
        ASSERT_EQ(registrytest::set(key.get(), L"", os::REG_SZ, registrytest::sz(fileClass)), os::ERROR_SUCCESS);
        ASSERT_EQ(registrytest::create(os::HKEY_CLASSES_ROOT, fileClass + L"\\shell\\open\\command", key),
                  os::ERROR_SUCCESS);
        // Passing REG_EXPAND_SZ lets the command hold %variables%, which are expanded when it is
        // read.
        ASSERT_EQ(registrytest::set(key.get(), L"", type, registrytest::sz(command)), os::ERROR_SUCCESS);
    }

    // FindExecutableW's result and the program it wrote.
    std::pair<int, std::wstring> findExecutable(const wchar_t* file, const wchar_t* directory = nullptr) {
        // The buffer is prefilled so that each outcome can show the function overwrote it. On
        // failure it must be left empty.
        wchar_t program[os::MAX_PATH] = L"left over";
        const int result = resultOf(os::FindExecutableW(file, directory, program));
        return {result, program};
    }

    testsupport::TestMachine machine_;
};

TEST_F(ShellExecute, TheProgramOfADocumentIsFoundThroughItsTypesOpenCommand) {
    associate(L".chm", L"chm.file", L"\"C:\\Windows\\hh.exe\" %1");
    auto [result, program] = findExecutable(L"C:\\Help\\Product.chm");
    EXPECT_GT(result, 32);
    // The program is the command's first token, unquoted, without the "%1" that follows.
    EXPECT_EQ(program, L"C:\\Windows\\hh.exe");

    // A relative name is found in the folder given; the command's variables are expanded.
    associate(L".xyz", L"xyz.file", L"%SystemRoot%\\notepad.exe %1", os::REG_EXPAND_SZ);
    std::tie(result, program) = findExecutable(L"notes.xyz", L"C:\\Help");
    EXPECT_GT(result, 32);
    EXPECT_EQ(program, L"C:\\WINDOWS\\notepad.exe");
}

TEST_F(ShellExecute, FindingAProgramFailsWithTheShellsCodes) {
    associate(L".chm", L"chm.file", L"\"C:\\Windows\\hh.exe\" %1");
    struct Case {
        const wchar_t* file;
        int expected;
    };
    // The three cases are: an existing document of a type with no association, a missing document
    // in an existing folder, and a document in a missing folder.
    const Case cases[] = {
        {L"C:\\Help\\notes.xyz", os::SE_ERR_NOASSOC},
        {L"C:\\Help\\Missing.chm", os::SE_ERR_FNF},
        {L"C:\\No Help\\Product.chm", os::SE_ERR_PNF},
    };
    for (const Case& c : cases) {
        auto [result, program] = findExecutable(c.file);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(program, L"");
    }
    // A program is its own.
    auto [result, program] = findExecutable(PEER_PROGRAM.c_str());
    EXPECT_GT(result, 32);
    EXPECT_EQ(program, PEER_PROGRAM);
}

TEST_F(ShellExecute, AProgramOfTheMachineIsStartedWithItsParameters) {
    machine_.createFolder("drive_c/Done");
    // The last argument is the show command. The result comes back once the program is launched,
    // so the file it creates is waited for below.
    const int result = resultOf(os::ShellExecuteW(nullptr, L"open", PEER_PROGRAM.c_str(),
                                                  L"create-file \"C:\\Done\\started.txt\"", nullptr, 1));
    EXPECT_GT(result, 32);
    // The peer creates the file through the layer, in the same machine.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return std::filesystem::exists(machine_.hostPath("drive_c/Done/started.txt")); },
        [&] { return "no C:\\Done\\started.txt; the folder holds " + folderListing(machine_.hostPath("drive_c/Done")); }));
}

TEST_F(ShellExecute, ADocumentIsOpenedWithTheProgramOfItsType) {
    machine_.createFolder("drive_c/Done");
    // The command passes create-file and a fixed target before the %1 argument, so the peer leaves
    // a file behind that proves it ran.
    associate(L".xyz", L"xyz.file", L"\"" + PEER_PROGRAM + L"\" create-file C:\\Done\\opened.txt %1");
    // A null verb takes the default "open", and the relative name is found in the folder given.
    EXPECT_GT(resultOf(os::ShellExecuteW(nullptr, nullptr, L"notes.xyz", nullptr, L"C:\\Help", 1)), 32);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return std::filesystem::exists(machine_.hostPath("drive_c/Done/opened.txt")); },
        [&] { return "no C:\\Done\\opened.txt; the folder holds " + folderListing(machine_.hostPath("drive_c/Done")); }));
}

TEST_F(ShellExecute, OpeningFailsWithTheShellsCodes) {
    // A missing program gives SE_ERR_FNF as the result and also sets the last error to
    // FILE_NOT_FOUND.
    EXPECT_EQ(resultOf(os::ShellExecuteW(nullptr, L"open", L"C:\\Program Files\\Peers\\Missing.exe", nullptr,
                                         nullptr, 1)),
              os::SE_ERR_FNF);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(resultOf(os::ShellExecuteW(nullptr, L"open", L"C:\\Help\\notes.xyz", nullptr, nullptr, 1)),
              os::SE_ERR_NOASSOC);
    // Only "open" is defined for a program here, so a "print" verb finds no association.
    EXPECT_EQ(resultOf(os::ShellExecuteW(nullptr, L"print", PEER_PROGRAM.c_str(), nullptr, nullptr, 1)),
              os::SE_ERR_NOASSOC);
}

}  // namespace
