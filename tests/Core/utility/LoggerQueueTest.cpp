/*
 * Drives vq::Logger end to end through a test output that keeps what the logger thread writes in a
 * State shared with the fixture. Each test logs through logText, then either waits for a count of
 * written records or destroys the logger, and reads the kept records back. Destroying the logger
 * writes everything still queued before it returns. Every test's written records begin with the
 * thread's own "LoggerThread+" announcement, so expected lists start with it and counts add one.
 * Hooks set in State.onWrite run on the logger thread to hold it, to throw, or to read the queue
 * length mid-drain.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "LoggerTestOutput.h"
#include "os/System.h"
#include "utility/LogCapture.h"
#include "utility/Logger.h"

namespace {

using testsupport::LoggerTestOutput;
using testsupport::waitForWritten;
using testsupport::writtenRecords;

class LoggerQueue : public ::testing::Test {
protected:
    // The output shares `state` with the fixture, so the written records stay readable after the
    // logger is destroyed. The default wake-up timeout is the logger's own constant, and one test
    // passes 1 second instead.
    std::unique_ptr<vq::Logger> makeLogger(int wakeUpTimeoutSeconds = vq::Logger::WAKE_UP_TIMEOUT_SECONDS) {
        return std::make_unique<vq::Logger>(std::make_unique<LoggerTestOutput>(state), wakeUpTimeoutSeconds);
    }
    // The record is built here on the calling thread, so its thread id is the caller's; the last
    // two arguments are zero.
    static void logText(vq::Logger& logger, const std::wstring& text, std::uint32_t level = vq::LOG_INFO) {
        logger.log(logger.makeRecord(text, level, 0, 0));
    }
    std::vector<std::wstring> messages() {
        std::vector<std::wstring> out;
        for (const auto& r : writtenRecords(*state)) out.push_back(r.message);
        return out;
    }

    std::shared_ptr<LoggerTestOutput::State> state = std::make_shared<LoggerTestOutput::State>();
};

TEST_F(LoggerQueue, ThreadAnnouncesItselfThenWritesRecordsInTheOrderLogged) {
    auto logger = makeLogger();
    logText(*logger, L"one");
    logText(*logger, L"two", vq::LOG_WARNING);
    ASSERT_TRUE(waitForWritten(*state, 3));
    auto written = writtenRecords(*state);
    EXPECT_EQ(written[0].message, L"LoggerThread+");
    EXPECT_EQ(written[0].levelWord, vq::LOG_INFO);
    EXPECT_NE(written[0].threadId, os::GetCurrentThreadId());  // made on the logger thread
    EXPECT_EQ(written[1].message, L"one");
    EXPECT_EQ(written[1].threadId, os::GetCurrentThreadId());  // made here
    EXPECT_EQ(written[2].message, L"two");
}

TEST_F(LoggerQueue, DropsWhatTheFilterRefuses) {
    auto logger = makeLogger();
    // The default filter refuses FINEST and, as the expected list shows, FINE as well. Resetting
    // the logger writes what was queued before the messages are read.
    EXPECT_FALSE(logger->isEnabled(vq::LOG_FINEST, 0));
    logText(*logger, L"fine", vq::LOG_FINE);
    logText(*logger, L"finest", vq::LOG_FINEST);
    logText(*logger, L"severe", vq::LOG_SEVERE);
    logger.reset();
    EXPECT_EQ(messages(), (std::vector<std::wstring>{L"LoggerThread+", L"severe"}));
}

TEST_F(LoggerQueue, WidensNarrowMessagesByteForByte) {
    auto logger = makeLogger();
    // The byte 0xE9 becomes the single wide character U+00E9, with no UTF-8 decoding. The null
    // wide pointer below gives an empty message rather than no record at all.
    logger->log(logger->makeRecord(std::string("caf\xe9"), vq::LOG_INFO, 0, 0));
    logger->log(logger->makeRecord(static_cast<const wchar_t*>(nullptr), vq::LOG_INFO, 0, 0));
    logger.reset();
    EXPECT_EQ(messages(), (std::vector<std::wstring>{L"LoggerThread+", L"caf\u00e9", L""}));
}

TEST_F(LoggerQueue, WritesEveryQueuedRecordBeforeItStops) {
    constexpr int COUNT = 20000;  // a burst: most stay queued until the stop
    auto logger = makeLogger();
    for (int i = 0; i < COUNT; ++i) logText(*logger, std::to_wstring(i));
    // Destroying the logger must write all 20000 queued records, in the order they were logged,
    // after the announcement.
    logger.reset();
    auto written = messages();
    ASSERT_EQ(written.size(), static_cast<std::size_t>(COUNT + 1));
    for (int i = 0; i < COUNT; ++i) ASSERT_EQ(written[i + 1], std::to_wstring(i));
}

TEST_F(LoggerQueue, DrainsWhatWasQueuedWhenItWokeInBatchesOf128) {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    vq::Logger* raw = nullptr;
    std::vector<std::size_t> queuedAtWrite;
    // `raw` is read only after `released` fires. That happens after `raw` is assigned below, so
    // the thread never sees it null.
    state->onWrite = [&](const vq::LogRecord& record) {
        if (record.message == L"LoggerThread+") {  // hold the thread in its first drain until 300 wait
            entered.set_value();
            released.wait();
        }
        queuedAtWrite.push_back(raw->queuedCount());
        if (record.message == L"0") {  // queued during the drain: waits for the next one
            for (int i = 0; i < 5; ++i) raw->log(raw->makeRecord(L"late", vq::LOG_INFO, 0, 0));
        }
    };
    auto logger = makeLogger();
    raw = logger.get();
    entered.get_future().wait();
    for (int i = 0; i < 300; ++i) logText(*logger, std::to_wstring(i));
    release.set_value();
    // 306 is the announcement, the 300 numbered records and the 5 late ones.
    ASSERT_TRUE(waitForWritten(*state, 306));

    // While the first batch is written the queue holds the other 172, then 44, then none of the
    // 300 but the 5 records queued meanwhile, which follow in the next drain.
    ASSERT_EQ(queuedAtWrite.size(), 306u);
    EXPECT_EQ(queuedAtWrite[1], 172u);
    // The 5 late records, logged while "0" is written, join the 172 to give 177. They stay through
    // the second batch: 172 − 128 = 44, plus 5 gives 49. The third batch takes only the 44 that
    // were queued when it woke and leaves the 5, though 128 would fit.
    EXPECT_EQ(queuedAtWrite[128], 177u);
    EXPECT_EQ(queuedAtWrite[129], 49u);
    EXPECT_EQ(queuedAtWrite[256], 49u);
    EXPECT_EQ(queuedAtWrite[257], 5u);
    EXPECT_EQ(queuedAtWrite[300], 5u);
    EXPECT_EQ(queuedAtWrite[301], 0u);
    EXPECT_EQ(messages()[300], L"299");
    EXPECT_EQ(messages()[301], L"late");
}

TEST_F(LoggerQueue, ARecordThatCannotBeWrittenIsReportedAndTheThreadGoesOn) {
    // The throw comes before the test output keeps the record, so "bad" is never kept. The logger
    // reports the failure on stderr, naming its source file, and goes on to write "good".
    state->onWrite = [](const vq::LogRecord& record) {
        if (record.message == L"bad") throw std::runtime_error("cannot format");
    };
    testing::internal::CaptureStderr();
    auto logger = makeLogger();
    logText(*logger, L"bad");
    logText(*logger, L"good");
    // Two written records means the announcement and "good", so the failed record did not stop the
    // thread.
    ASSERT_TRUE(waitForWritten(*state, 2));
    logger.reset();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages(), (std::vector<std::wstring>{L"LoggerThread+", L"good"}));
    EXPECT_NE(errors.find("An exception occurred in"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Logger.cpp"), std::string::npos) << errors;
}

TEST_F(LoggerQueue, InABurstTheTimeOutDrainsRecordsThatWokeNobody) {
    std::atomic<std::int64_t> now{1231149723007};
    os::setWallClockSource([&now] { return now.fetch_add(1); });  // every record 1 ms after the last
    // A 1-second wake-up timeout lets the thread find the 5 records below on its own, since in a
    // burst they are too few to wake it.
    auto logger = makeLogger(1);
    for (int i = 0; i < 1000; ++i) logText(*logger, L"close");  // the 1000th wakes and starts the burst
    ASSERT_TRUE(waitForWritten(*state, 1001));
    for (int i = 0; i < 5; ++i) logText(*logger, L"unannounced");  // a queue of 5 wakes nobody
    EXPECT_TRUE(waitForWritten(*state, 1006, std::chrono::seconds(10)));
    logger.reset();
    // The clock source is replaced only after the logger is gone, while `now` still exists for any
    // clock read.
    os::setWallClockSource(nullptr);
}

TEST_F(LoggerQueue, ThreadsLoggingTogetherKeepTheirOwnOrder) {
    constexpr int THREADS = 8;
    constexpr int EACH = 5000;
    auto logger = makeLogger();
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) logText(*logger, std::to_wstring(t) + L":" + std::to_wstring(i));
        });
    for (auto& t : threads) t.join();
    logger.reset();
    // next[t] is the index expected next from thread t. Records of different threads may
    // interleave, but each thread's own must come 0, 1, 2 and so on in turn.
    std::vector<int> next(THREADS, 0);
    auto written = messages();
    // 8 × 5000 = 40000 records, plus the announcement.
    ASSERT_EQ(written.size(), static_cast<std::size_t>(THREADS * EACH + 1));
    for (std::size_t k = 1; k < written.size(); ++k) {
        const std::wstring& m = written[k];
        int t = std::stoi(m.substr(0, m.find(L':')));
        ASSERT_EQ(std::stoi(m.substr(m.find(L':') + 1)), next[t]++);
    }
}

TEST_F(LoggerQueue, CaptureSeesEveryLevelWhileItLivesAndGivesTheFilterBack) {
    auto logger = makeLogger();
    {
        vq::LogCapture capture(*logger);
        // While a capture lives every level passes, yet LOG_LONG_PATH does not. After the capture
        // goes, the earlier filter returns, with LOG_LONG_PATH enabled and FINEST refused.
        EXPECT_TRUE(logger->isEnabled(vq::LOG_FINEST, 0));
        EXPECT_FALSE(logger->isEnabled(vq::LOG_LONG_PATH, 0));
        logText(*logger, L"finest", vq::LOG_FINEST);
        logText(*logger, L"info", vq::LOG_INFO);
        auto records = capture.records();
        ASSERT_EQ(records.size(), 2u);  // at once, without waiting for the thread
        EXPECT_EQ(records[0].message, L"finest");
        EXPECT_EQ(records[0].levelWord, vq::LOG_FINEST);
        EXPECT_EQ(records[0].threadId, os::GetCurrentThreadId());
        EXPECT_EQ(capture.messages(), (std::vector<std::wstring>{L"finest", L"info"}));
        // Only one capture may be attached to a logger at a time; a second one throws from its
        // constructor.
        EXPECT_THROW(vq::LogCapture second(*logger), std::logic_error);
    }
    EXPECT_FALSE(logger->isEnabled(vq::LOG_FINEST, 0));
    EXPECT_TRUE(logger->isEnabled(vq::LOG_LONG_PATH, 0));
    // A capture given a mask sees only what the mask allows, here SEVERE.
    vq::LogCapture narrow(*logger, vq::LogMask{vq::LOG_SEVERE, 0});
    logText(*logger, L"info", vq::LOG_INFO);
    logText(*logger, L"severe", vq::LOG_SEVERE);
    EXPECT_EQ(narrow.messages(), (std::vector<std::wstring>{L"severe"}));
}

}  // namespace
