/*
 * Eight threads log through one shared Logger into one boot log. The file is read only after the
 * logger is destroyed, then split into CR LF lines. The checks are a single mark, the zone line
 * first, then two lines per record with record numbers rising from 1. Each thread's records must
 * appear exactly once, in the order that thread logged them, under that thread's ID.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/System.h"
#include "support/TemporaryMachine.h"
#include "utility/BootLog.h"
#include "utility/Logger.h"

namespace {

// Records per thread; KWZ_LOGGER_STRESS_RECORDS raises it (100000 for the full check by hand).
int recordsPerThread() {
    const char* wanted = std::getenv("KWZ_LOGGER_STRESS_RECORDS");
    // Without the variable, each thread logs 5000 records. A value atoi cannot read gives 0, so
    // each thread logs none.
    return wanted != nullptr ? std::atoi(wanted) : 5000;
}

TEST(LoggerBootLog, EightThreadsWriteEveryRecordOnceInTheirOwnOrder) {
    constexpr int THREADS = 8;
    const int each = recordsPerThread();
    testsupport::TemporaryMachine machine;
    machine.createFolder("drive_c/log");
    vq::BootLogSettings settings;
    settings.path = L"C:\\log\\stress_boot.log";
    // Only this one file is parsed, so the limit is raised to keep every record out of backups.
    settings.maxSize = 2000000000;  // raised so that everything stays in one file

    std::vector<std::uint32_t> threadIds(THREADS);
    {
        vq::Logger logger(std::make_unique<vq::BootLog>(settings));
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&, t] {
                // Each thread stores its own ID so the TID in its records can be matched to it.
                threadIds[t] = os::GetCurrentThreadId();
                for (int i = 0; i < each; ++i)
                    logger.log(logger.makeRecord(L"T" + std::to_wstring(t) + L" R" + std::to_wstring(i), vq::LOG_INFO, 0, 0));
            });
        for (auto& thread : threads) thread.join();
    }

    std::ifstream in(machine.hostPath("drive_c/log/stress_boot.log"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);  // one open, one mark
    EXPECT_EQ(text.find("\xEF\xBB\xBF", 3), std::string::npos);

    // Every line ends in CR LF; the first names the zone; then two lines per record.
    std::vector<std::string> lines;
    std::size_t start = 3;
    // Splitting starts after the 3-byte mark. The check that follows ensures the text ends exactly
    // on a CR LF.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    ASSERT_EQ(start, text.size());
    // This is one zone line plus two lines for each record, counting the logger's own record. With
    // 5000 per thread that gives 1 + 2 × 40001 = 80003.
    ASSERT_EQ(lines.size(), 1u + 2u * (1u + THREADS * static_cast<std::size_t>(each)));
    EXPECT_EQ(lines[0].rfind("Current timezone is (GMT", 0), 0u);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // no bare line feed anywhere
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));

    const std::string stampEnd = "] 9.0.0.979 R";
    std::vector<int> next(THREADS, 0);
    // k = 0 is the zone line, so pairs start at 1. The record number is (k + 1) / 2: k = 1 gives
    // 1, and k = 3 gives 2.
    for (std::size_t k = 1; k + 1 < lines.size(); k += 2) {
        // "<time> [<N>] 9.0.0.979 R", N counting the records from 1 (the time text is checked elsewhere).
        const std::string& stamp = lines[k];
        const std::size_t open = stamp.find(" [");
        ASSERT_NE(open, std::string::npos) << stamp;
        ASSERT_EQ(stamp.compare(stamp.size() - stampEnd.size(), stampEnd.size(), stampEnd), 0) << stamp;
        ASSERT_EQ(std::stoul(stamp.substr(open + 2)), (k + 1) / 2) << stamp;

        // "PID:<pid>,TID:<thread>,INFO:T<t> R<i>", or the thread's own record.
        const std::string& record = lines[k + 1];
        unsigned pid = 0, tid = 0;
        int t = -1, i = -1;
        // When only PID and TID match, sscanf returns 2. That happens only for the logger's own
        // record, which is checked on its own.
        const int fields = std::sscanf(record.c_str(), "PID:%u,TID:%u,INFO:T%d R%d", &pid, &tid, &t, &i);
        ASSERT_EQ(pid, os::GetCurrentProcessId()) << record;
        if (fields == 2) {
            ASSERT_EQ(record.substr(record.find(",INFO:")), ",INFO:LoggerThread+");
            continue;
        }
        ASSERT_EQ(fields, 4) << record;
        ASSERT_TRUE(t >= 0 && t < THREADS) << record;
        ASSERT_EQ(tid, threadIds[t]);
        // next[t] advances once per record, so a missing, repeated or reordered record of a thread
        // fails here.
        ASSERT_EQ(i, next[t]++) << "thread " << t;
    }
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(next[t], each);
}

}  // namespace
