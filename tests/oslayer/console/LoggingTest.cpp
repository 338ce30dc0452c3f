/*
 * Tests a logging library in which logs are found by name through a manager, appenders are
 * attached to log names with a name and an order, and messages are sent with write_msg. Until
 * flush_log_cache is called, every log reports itself enabled and messages are held. The flush
 * delivers the held messages in order, and after it only logs with an appender are enabled. The
 * tests also cover loggers found before the flush, separation between managers, appender ordering
 * and replacement, serialised delivery from several threads, and exceptions thrown by an appender.
 */
#include "os/Logging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace os::logging;

// One message level is used throughout, since these tests vary appenders rather than levels.
constexpr int LEVEL = 1000;

// Collects what an appender receives, tagged with the appender's name.
struct Received {
    std::vector<std::string> lines;
    // The appender captures `this`, so it must not outlive the Received it came from; each line it
    // records reads tag@log:message.
    appender as(const std::string& tag) {
        return [this, tag](const std::string& log, const std::string& message) {
            lines.push_back(tag + "@" + log + ":" + message);
        };
    }
};

TEST(LoggingLibrary, KeepsMessagesUntilTheCacheIsFlushedThenDeliversThemInOrder) {
    manager logs;
    Received received;
    logger boot = find_log_by_name(logs, "vq_log_boot");
    // Before the flush the library cannot know which logs have appenders, so it reports every log
    // as enabled and keeps their messages.
    EXPECT_TRUE(boot.is_enabled(LEVEL));  // not yet known: the cache takes everything
    write_msg(logs, boot, "first", LEVEL);
    add_appender(logs, "vq_log_boot", received.as("file"), "boot", 100);
    write_msg(logs, boot, "second", LEVEL);
    // Even with an appender attached, nothing is delivered before the flush.
    EXPECT_TRUE(received.lines.empty());

    // The flush delivers both held messages in the order written; later messages go straight to
    // the appender.
    flush_log_cache();
    EXPECT_EQ(received.lines, (std::vector<std::string>{"file@vq_log_boot:first", "file@vq_log_boot:second"}));
    write_msg(logs, boot, "third", LEVEL);
    EXPECT_EQ(received.lines.back(), "file@vq_log_boot:third");
    EXPECT_EQ(received.lines.size(), 3u);
}

TEST(LoggingLibrary, AfterTheFlushOnlyLogsWithAnAppenderAreEnabled) {
    manager logs;
    Received received;
    add_appender(logs, "vq_log_boot", received.as("file"), "boot", 100);
    flush_log_cache();
    logger boot = find_log_by_name(logs, "vq_log_boot");
    logger other = find_log_by_name(logs, "vq_log_other");
    EXPECT_TRUE(boot.is_enabled(LEVEL));
    EXPECT_FALSE(other.is_enabled(LEVEL));
    write_msg(logs, other, "nobody listens", LEVEL);
    EXPECT_TRUE(received.lines.empty());
    // A default-made logger is never enabled.
    EXPECT_FALSE(logger().is_enabled(LEVEL));
}

TEST(LoggingLibrary, FindsTheSameLogByItsNameAndKeepsManagersApart) {
    manager first;
    manager second;
    Received received;
    // A logger found before the appender and the flush still reaches that appender, as does one
    // found after it. The second manager's log of the same name has no appender, so "three" is
    // dropped.
    logger early = find_log_by_name(first, "vq_log_boot");
    add_appender(first, "vq_log_boot", received.as("a"), "boot", 100);
    flush_log_cache();
    logger later = find_log_by_name(first, "vq_log_boot");
    write_msg(first, early, "one", LEVEL);
    write_msg(first, later, "two", LEVEL);
    logger elsewhere = find_log_by_name(second, "vq_log_boot");
    write_msg(second, elsewhere, "three", LEVEL);
    EXPECT_EQ(received.lines, (std::vector<std::string>{"a@vq_log_boot:one", "a@vq_log_boot:two"}));
}

// Appenders run by ascending order value (50, 100, 200), whatever order they were added in. Adding
// "boot" again under the same name replaces the first one, so the "boot" tag never appears.
TEST(LoggingLibrary, CallsAppendersByOrderAndReplacesOneAttachedAgainUnderItsName) {
    manager logs;
    Received received;
    add_appender(logs, "log", received.as("late"), "late", 200);
    add_appender(logs, "log", received.as("early"), "early", 50);
    add_appender(logs, "log", received.as("boot"), "boot", 100);
    add_appender(logs, "log", received.as("boot-again"), "boot", 100);
    flush_log_cache();
    logger log = find_log_by_name(logs, "log");
    write_msg(logs, log, "m", LEVEL);
    EXPECT_EQ(received.lines, (std::vector<std::string>{"early@log:m", "boot-again@log:m", "late@log:m"}));
}

// Four threads each write 2000 messages to one appender. The counter catches any overlap between
// its calls, and the vector is touched only inside the appender. Its size and the order of each
// thread's entries then show that every message arrived exactly once and in its writer's order.
TEST(LoggingLibrary, AnAppenderNeverRunsTwiceAtOnceAndGetsEveryMessageOnce) {
    manager logs;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::string> lines;  // touched only inside the appender
    add_appender(
        logs, "log",
        [&](const std::string&, const std::string& message) {
            if (running.fetch_add(1) != 0) overlapped = true;
            lines.push_back(message);
            running.fetch_sub(1);
        },
        "boot", 100);
    flush_log_cache();

    constexpr int THREADS = 4;
    constexpr int MESSAGES = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t)
        writers.emplace_back([&, t] {
            logger log = find_log_by_name(logs, "log");
            for (int i = 0; i < MESSAGES; ++i) write_msg(logs, log, std::to_string(t) + ":" + std::to_string(i), LEVEL);
        });
    for (auto& w : writers) w.join();

    EXPECT_FALSE(overlapped);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(THREADS * MESSAGES));
    std::vector<int> next(THREADS, 0);
    for (const std::string& line : lines) {  // each writer's messages arrive in the order written
        // Each line reads "thread:index", and next[t] holds the index still expected from thread
        // t.
        int t = std::stoi(line.substr(0, line.find(':')));
        EXPECT_EQ(std::stoi(line.substr(line.find(':') + 1)), next[t]++);
    }
}

// The exception escapes write_msg. Attaching a new appender under the same name "boot" replaces
// the throwing one, so the log works again and "after" arrives once.
TEST(LoggingLibrary, AnAppenderExceptionReachesTheWriter) {
    manager logs;
    add_appender(
        logs, "log", [](const std::string&, const std::string&) { throw std::runtime_error("disk gone"); }, "boot",
        100);
    flush_log_cache();
    logger log = find_log_by_name(logs, "log");
    EXPECT_THROW(write_msg(logs, log, "m", LEVEL), std::runtime_error);
    Received received;
    add_appender(logs, "log", received.as("boot"), "boot", 100);
    write_msg(logs, log, "after", LEVEL);
    EXPECT_EQ(received.lines, (std::vector<std::string>{"boot@log:after"}));
}

}  // namespace
