// Outside paths resolved to the real files, on a 32-bit and on a 64-bit machine; long and short
// names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlatformProbe.h"
#include "os/FilesByPath.h"
#include "os/Text.h"
#include "platform/FileCalls.h"
#include "platform/PathResolution.h"

namespace {

using platformtest::runProbe;
using platformtest::utf8;
using testsupport::TestMachine;

// Resolves each argument after the report; reports "<index>" as "true <output>" or "false <output>".
KWZ_CHILD_MAIN(Resolve) {
    testsupport::ChildReport report;
    // Argument 0 is the report path, so inputs start at 1 and are reported under i - 1. This
    // matches the case indexes in expectResolutions.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // Each input gets a fresh output, so the report shows only what this resolution left. The
        // cases show that a failure leaves it empty.
        vq::StackStringTempl<> out;
        const bool resolved = vq::resolveFileName(out, vq::StackStringTempl<>(os::utf8ToWide(arguments[i])));
        report[std::to_string(i - 1)] = (resolved ? "true " : "false ") + utf8(out);
    }
    return testsupport::writeChildReport(arguments.at(0), report) ? 0 : 1;
}

struct ResolveCase {
    const char* input;
    // "false " with its trailing space means the output was empty.
    const char* result;  // "true <output>" or "false <output>"
};

void expectResolutions(TestMachine& machine, const std::vector<ResolveCase>& cases) {
    std::vector<std::string> inputs;
    for (const ResolveCase& c : cases) inputs.push_back(c.input);
    // All inputs are resolved by one child program on the given machine, and the answers are read
    // back by index.
    testsupport::ChildReport report = runProbe(machine, "Resolve", inputs);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(report[std::to_string(i)], cases[i].result) << cases[i].input;
}

void createHostFile(const TestMachine& machine, const std::string& relative) {
    const std::filesystem::path path = machine.hostPath(relative);
    // Parent folders are created first because the host tree lacks them. The file gets one byte of
    // content.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(PathResolution, OnA32BitMachine) {
    TestMachine machine;
    createHostFile(machine, "drive_c/Program Files/KWZ TPN/Long Folder Name/file.txt");
    createHostFile(machine, "drive_c/DATA/FILE.TXT");
    expectResolutions(
        machine,
        {
            {"\\SystemRoot\\System32\\smss.exe", "true C:\\WINDOWS\\SYSTEM32\\SMSS.EXE"},
            {"\\??\\C:\\Windows\\x.exe", "true C:\\Windows\\x.exe"},
            {"%ProgramFiles%\\x", "true C:\\PROGRAM FILES\\X"},
            {"%KWZ_NO_SUCH_VARIABLE%\\x", "true %KWZ_NO_SUCH_VARIABLE%\\X"},
            {"C:\\PROGRA~1\\KWZTPN~1\\LONGFO~1\\file.txt", "true C:\\PROGRAM FILES\\KWZ TPN\\LONG FOLDER NAME\\FILE.TXT"},
            // Only the parts that exist have long names.
            {"C:\\PROGRA~1\\KWZTPN~1\\NEW~1\\x.txt", "true C:\\PROGRAM FILES\\KWZ TPN\\NEW~1\\X.TXT"},
            {"C:\\WINDOWS\\SYSTEM32\\DRIVERS\\X.SYS", "false "},
            {"C:/A//B", "true C:\\A\\B"},
            {"\\\\SERVER\\SHARE", "true \\\\SERVER\\SHARE"},
            {"C:\\X.EXE /S", "true C:\\X.EXE /S"},
            {"c:\\x.exe /s//t", "true C:\\X.EXE /S//T"},
            {"C:\\DATA\\FILE.TXT", "false "},
            {"C:\\DATA\\FILE.TXT:$DATA", "true C:\\DATA\\FILE.TXT"},
            {"c:\\data\\file.txt:$DATA -x", "true C:\\DATA\\FILE.TXT -X"},
        });
}

// On the 64-bit machine, System32 becomes SYSNATIVE, but only as a whole folder name. Program
// Files resolves to Program Files (x86) when the file is there. A file present in both folders, or
// in neither, resolves to false.
TEST(PathResolution, OnA64BitMachineTheRealSystemAndProgramFoldersAreNamed) {
    TestMachine machine(TestMachine::windows7x64());
    createHostFile(machine, "drive_c/Program Files (x86)/App/x.exe");
    createHostFile(machine, "drive_c/Program Files/Native/y.exe");
    createHostFile(machine, "drive_c/Program Files (x86)/Native/y.exe");
    expectResolutions(
        machine,
        {
            {"\\SystemRoot\\System32\\smss.exe", "true C:\\WINDOWS\\SYSNATIVE\\SMSS.EXE"},
            {"C:\\WINDOWS\\SYSTEM32\\DRIVERS\\X.SYS", "true C:\\WINDOWS\\SYSNATIVE\\DRIVERS\\X.SYS"},
            {"c:\\windows\\system32", "true C:\\WINDOWS\\SYSNATIVE"},
            // Only the folder itself is mapped, not a folder whose name begins like it.
            {"C:\\Windows\\System32Backup\\x.exe", "false "},
            {"C:\\Program Files\\App\\x.exe", "true C:\\PROGRAM FILES (X86)\\APP\\X.EXE"},
            {"C:\\Program Files\\Native\\y.exe", "false "},
            {"C:\\Program Files\\Nowhere\\z.exe", "false "},
            {"%ProgramFiles%\\App\\x.exe", "true C:\\PROGRAM FILES (X86)\\APP\\X.EXE"},
        });
}

TEST(PathResolution, AShortNameExpandsToItsLongNameAndBack) {
    TestMachine machine;
    createHostFile(machine, "drive_c/Program Files/KWZ TPN/Long Folder Name/file.txt");
    const std::wstring longPath = L"C:\\Program Files\\KWZ TPN\\Long Folder Name\\file.txt";
    wchar_t shortPath[os::MAX_PATH];
    // A nonzero result means the machine gave an 8.3 form of the path.
    ASSERT_NE(os::GetShortPathNameW(longPath.c_str(), shortPath, os::MAX_PATH), 0u);
    EXPECT_STREQ(shortPath, L"C:\\PROGRA~1\\KWZTPN~1\\LONGFO~1\\file.txt");
    vq::StackStringTempl<> expanded;
    // The result is the length of the expanded path in characters.
    EXPECT_EQ(vq::getLongPathName(vq::StackStringTempl<>(shortPath), expanded), static_cast<int>(longPath.size()));
    EXPECT_EQ(expanded.str(), longPath);
    // The upper-case paths the platform computes name the same files.
    EXPECT_NE(vq::getFileAttributes(vq::FileName(L"C:\\PROGRAM FILES\\KWZ TPN\\LONG FOLDER NAME\\FILE.TXT")),
              os::INVALID_FILE_ATTRIBUTES);
}

TEST(PathResolution, ALongPathNameIsGivenForFilesAndFoldersButNotForRoots) {
    TestMachine machine;
    // The output is filled in advance to show that a failure clears it.
    vq::StackStringTempl<> out(L"previous");
    // A drive root has no long name: the result is 0 and the output is empty, as it is for a short
    // name that names nothing.
    EXPECT_EQ(vq::getLongPathName(vq::StackStringTempl<>(L"C:\\"), out), 0);
    EXPECT_EQ(out.str(), L"");
    EXPECT_EQ(vq::getLongPathName(vq::StackStringTempl<>(L"C:\\MISSING~1"), out), 0);
    EXPECT_EQ(out.str(), L"");
    // A path long enough to need the prefix comes back without it.
    std::string folder = "drive_c";
    std::wstring path = L"C:";
    // Thirty levels of "\Folder number N", 16 or 17 characters each, go well past the 260 asserted
    // below.
    for (int i = 0; i < 30; ++i) {
        folder += "/Folder number " + std::to_string(i);
        path += L"\\Folder number " + std::to_wstring(i);
    }
    std::filesystem::create_directories(machine.hostPath(folder));
    ASSERT_GT(path.size(), 260u);
    // The expanded path is the input itself, with the same length and no prefix.
    EXPECT_EQ(vq::getLongPathName(vq::StackStringTempl<>(path), out), static_cast<int>(path.size()));
    EXPECT_EQ(out.str(), path);
}

TEST(PathResolution, TheLongPathPrefixIsRemovedInBothItsForms) {
    struct Case {
        const wchar_t* path;
        const wchar_t* stripped;
    } cases[] = {
        {L"\\\\?\\C:\\A", L"C:\\A"},
        {L"\\\\?\\UNC\\server\\share\\a", L"\\\\server\\share\\a"},
        {L"C:\\A", L"C:\\A"},
        {L"\\\\server\\share", L"\\\\server\\share"},
    };
    for (const Case& c : cases) {
        vq::StackStringTempl<> path(c.path);
        // The strip works in place. "\\?\UNC\" is replaced by the two leading backslashes, and
        // paths without a prefix are left as they are.
        vq::stripLongPathPrefix(path);
        EXPECT_EQ(path.str(), c.stripped);
    }
}

// Only a variable at the very start is expanded. The whole result is upper-cased, so a later
// "%windir%" stays as text in upper case, and an unset variable is returned as written.
TEST(PathResolution, ALeadingVariableIsExpandedInUpperCase) {
    TestMachine machine;
    EXPECT_EQ(vq::expandLeadingVariable(vq::StackStringTempl<>(L"%SystemDrive%\\Program Files")).str(),
              L"C:\\PROGRAM FILES");
    EXPECT_EQ(vq::expandLeadingVariable(vq::StackStringTempl<>(L"c:\\x %windir%")).str(), L"C:\\X %WINDIR%");
    EXPECT_EQ(vq::expandLeadingVariable(vq::StackStringTempl<>(L"%KWZ_NOT_SET%")).str(), L"%KWZ_NOT_SET%");
}

}  // namespace
