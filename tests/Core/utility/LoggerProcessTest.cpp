#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MachineFolderTest.h"
#include "os/System.h"
#include "support/ProgramRun.h"
#include "support/TemporaryMachine.h"
#include "platform/InstallRoot.h"
#include "platform/ProgramName.h"
#include "platform/ProgramPath.h"
#include "utility/Log.h"
#include "utility/LogCapture.h"

namespace {

TEST(LoggerProcess, InstallRootAndProgramNameFollowFromTheProgramPath) {
    EXPECT_EQ(vq::installRootOf(L"C:\\A\\B\\C\\prog.exe"), L"C:\\A\\B");
    EXPECT_EQ(vq::installRootOf(L"C:\\prog.exe"), L"C:");
    EXPECT_EQ(vq::installRootOf(L"prog.exe"), L"");
    EXPECT_EQ(vq::installRootOf(L"\\prog.exe"), L"");
    EXPECT_EQ(vq::programNameOf(L"C:\\x\\bin\\prog$1.exe"), L"prog");
    EXPECT_EQ(vq::programNameOf(L"C:\\x\\bin\\prog"), L"prog");
    EXPECT_EQ(vq::programNameOf(L"C:\\x$y\\bin\\KWZTPNUI.exe"), L"KWZTPNUI");
    EXPECT_EQ(vq::programNameOf(L"C:/x/bin/a.b.exe"), L"a.b");
    EXPECT_EQ(vq::programNameOf(L""), L"");

    // This test program: its name and the folder two levels up.
    const std::wstring self = vq::getProgramPath();
    EXPECT_EQ(vq::getProgramName(), L"test_Core");
    EXPECT_EQ(vq::getInstallRoot(), vq::installRootOf(self));
    EXPECT_FALSE(vq::getInstallRoot().empty());
}

TEST(LoggerProcess, GetInstanceGivesOneLoggerToThreadsRacingForIt) {
    std::vector<vq::Logger*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = vq::Logger::getInstance(); });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (vq::Logger* logger : seen) EXPECT_EQ(logger, seen[0]);
}

TEST(LoggerProcess, MacrosBuildTheMessageOnlyWhenTheLevelIsEnabled) {
    int built = 0;
    auto message = [&built] {
        ++built;
        return std::wstring(L"built");
    };
    VQ_LOG_FINEST(message());  // the fixed filter drops FINEST
    EXPECT_EQ(built, 0);
    vq::LogCapture capture;
    VQ_LOG_FINEST(message());
    VQ_LOG_INFO(std::string("narrow \xe9"));
    VQ_LOG(vq::LOG_WARNING | vq::LOG_UI_COMM, 0, L"with category");
    EXPECT_EQ(built, 1);
    auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, L"built");
    EXPECT_EQ(records[1].message, L"narrow \u00e9");
    EXPECT_EQ(records[1].levelWord, vq::LOG_INFO);
    EXPECT_EQ(records[2].levelWord, vq::LOG_WARNING | vq::LOG_UI_COMM);
}

TEST(LoggerProcess, AFailureWhileLoggingIsWrittenToTheErrorStreamAndGoesNoFurther) {
    auto failing = []() -> std::wstring { throw std::runtime_error("no text"); };
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(VQ_LOG_SEVERE(failing()));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("An exception occurred in"), std::string::npos) << errors;
    EXPECT_NE(errors.find("LoggerProcessTest.cpp"), std::string::npos) << errors;
    EXPECT_NE(errors.find("PID:0x"), std::string::npos) << errors;
}

// The boot log of the peer program, with its backups: "<installation root>/log/<program>_boot.log",
// the installation root two folders above the program.
std::string peerBootLogText() {
    const std::filesystem::path program(LOGGER_EXIT_PEER);
    const std::string stem = (program.parent_path().parent_path() / "log" / program.filename()).string() + "_boot";
    std::string text;
    for (const char* suffix : {"2.log", "1.log", ".log"}) text += testsupport::readHostFile(stem + suffix);
    return text;
}

TEST(LoggerProcess, AtExitEveryQueuedRecordIsWrittenBeforeTheProcessEnds) {
    constexpr int RECORDS = 3000;  // past 1000: most wait in the queue, woken by nobody
    const std::string token = "exit-" + std::to_string(os::GetCurrentProcessId()) + "-" +
                              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const testsupport::ProgramRun run = testsupport::runProgram({LOGGER_EXIT_PEER, token, std::to_string(RECORDS)});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string text = peerBootLogText();
    int found = 0;
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) ++found;
    EXPECT_EQ(found, RECORDS);
}

// A chain of folders below a folder of the machine, each name as long as a name may be, with a copy
// of a program at its end: together with the folder it lies in, longer than the host reads a path
// back. Made and removed through descriptors, each step relative to the one before it.
class DeepProgram {
public:
    static constexpr std::size_t NAME_LENGTH = 250;
    static constexpr std::size_t FOLDERS = 16;

    DeepProgram(const std::string& folder, const std::string& program) {
        folders_.push_back(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folders_.back() < 0) throw std::runtime_error("cannot open " + folder);
        for (std::size_t i = 0; i < FOLDERS; ++i) {
            const std::string name(NAME_LENGTH, static_cast<char>('a' + i));
            if (::mkdirat(folders_.back(), name.c_str(), 0755) != 0) throw std::runtime_error("cannot make a folder");
            folders_.push_back(::openat(folders_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folders_.back() < 0) throw std::runtime_error("cannot open a folder");
            relative_ += name + "/";
        }
        fileName_ = std::filesystem::path(program).filename().string();
        relative_ += fileName_;
        const std::string bytes = testsupport::readHostFile(program);
        const int file = ::openat(folders_.back(), fileName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
        if (file < 0) throw std::runtime_error("cannot make the program's copy");
        const bool whole = ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(file);
        if (!whole) throw std::runtime_error("cannot copy the program");
    }
    ~DeepProgram() {
        ::unlinkat(folders_.back(), fileName_.c_str(), 0);
        for (std::size_t i = folders_.size() - 1; i > 0; --i) {
            ::close(folders_[i]);
            ::unlinkat(folders_[i - 1], std::string(NAME_LENGTH, static_cast<char>('a' + i - 1)).c_str(), AT_REMOVEDIR);
        }
        ::close(folders_.front());
    }
    DeepProgram(const DeepProgram&) = delete;
    DeepProgram& operator=(const DeepProgram&) = delete;

    // The program's path from the folder the chain starts in.
    const std::string& relativePath() const { return relative_; }

private:
    std::vector<int> folders_;
    std::string fileName_;
    std::string relative_;
};

// Runs the program at `relativePath` from `folder`, by that relative path, to its end.
int runFrom(const std::string& folder, const std::string& relativePath, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{relativePath};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int error = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A program whose own path cannot be read has no name, and so its boot log is "_boot.log". This
// one was started by a relative path, and its whole path is longer than the host gives back. Its
// installation root is unknown as well, so the log folder is the one at the root of the drive it
// runs in.
TEST(LoggerProcess, AProgramWhosePathCannotBeReadWritesTheBootLogWithoutAName) {
    testsupport::TemporaryMachine machine;
    const std::string folder = "drive_c/" + std::string(DeepProgram::NAME_LENGTH, 'w');
    machine.createFolder(folder);
    const DeepProgram program(machine.hostPath(folder), LOGGER_EXIT_PEER);
    ASSERT_LT(program.relativePath().size(), static_cast<std::size_t>(PATH_MAX)) << "a path the host takes";
    ASSERT_GT(machine.hostPath(folder).size() + 1 + program.relativePath().size(), static_cast<std::size_t>(PATH_MAX));
    const testsupport::ProgramRun run = testsupport::captureProgramRun(
        [&] { return runFrom(machine.hostPath(folder), program.relativePath(), {"nameless-record", "1"}); });
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(machine.hostPath("drive_c/log")))
        logs.push_back(entry.path().filename().string());
    EXPECT_EQ(logs, std::vector<std::string>{"_boot.log"});
    EXPECT_NE(testsupport::readHostFile(machine.hostPath("drive_c/log/_boot.log")).find("nameless-record 0"),
              std::string::npos);
}

}  // namespace
