#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MachineFolderTest.h"
#include "os/System.h"
#include "support/ProgramRun.h"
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

}  // namespace
