/*
 * Tests two helpers for taking browser connections. PendingConnections keeps a close callback for
 * each admitted connection and runs the oldest one's callback once more than its cap are pending,
 * while forget lets a connection go without closing it. AcceptRetry turns a run of accept failures
 * into growing pauses, with one log line when the run starts and one when accepting works again.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AcceptRetry.h"
#include "PendingConnections.h"

namespace {

using os::desktop::web::AcceptRetry;
using os::desktop::web::PendingConnections;

// With cap 3, admitting 3 closes 0 and admitting 4 closes 1, leaving 2, 3 and 4; forgetting 3
// makes room for 5, so only 6 closes the oldest, 2, and closeAll then runs 4, 5 and 6 in admission
// order but never the forgotten 3.
TEST(PendingConnectionsTest, OneBeyondTheCapClosesTheOldest) {
    PendingConnections pending(3);
    std::vector<int> closed;
    std::vector<PendingConnections::Id> ids;
    for (int n = 0; n < 5; ++n) {
        ids.push_back(pending.admit([&closed, n] { closed.push_back(n); }));
    }
    EXPECT_EQ(closed, (std::vector<int>{0, 1}));
    EXPECT_EQ(pending.size(), 3u);
    // One that shows the token (or ends) leaves room: the next closes nobody.
    pending.forget(ids[3]);
    pending.admit([&closed] { closed.push_back(5); });
    EXPECT_EQ(closed, (std::vector<int>{0, 1}));
    pending.admit([&closed] { closed.push_back(6); });
    EXPECT_EQ(closed, (std::vector<int>{0, 1, 2}));
    pending.closeAll();
    EXPECT_EQ(closed, (std::vector<int>{0, 1, 2, 4, 5, 6}));
    EXPECT_EQ(pending.size(), 0u);
}

// The first was already closed when the second came, so forgetting it must not drop the second
// from the count: the size stays 1 and the next admit closes the second.
TEST(PendingConnectionsTest, OneClosedForTheCapThatEndsLaterLeavesTheOthersCounted) {
    PendingConnections pending(1);
    PendingConnections::Id first = pending.admit([] {});
    bool secondClosed = false;
    pending.admit([&secondClosed] { secondClosed = true; });
    pending.forget(first);  // the first, closed for the second, ends now
    EXPECT_EQ(pending.size(), 1u);
    pending.admit([] {});
    EXPECT_TRUE(secondClosed);
}

// 1024 / 8 = 128 is held to 64, and 32 gives 8 rather than 32 / 8 = 4, so there is a floor as
// well; an unlimited descriptor count gives the top.
TEST(PendingConnectionsTest, TheCapIsAnEighthOfTheDescriptorsWithinBounds) {
    EXPECT_EQ(os::desktop::web::pendingConnectionCap(32), 8u);
    EXPECT_EQ(os::desktop::web::pendingConnectionCap(256), 32u);
    EXPECT_EQ(os::desktop::web::pendingConnectionCap(1024), 64u);
    EXPECT_EQ(os::desktop::web::pendingConnectionCap(1048576), 64u);
    EXPECT_EQ(os::desktop::web::pendingConnectionCap(RLIM_INFINITY), 64u);
}

// A success with no failures before it logs nothing; after 20 failures only the first succeeded()
// logs, naming the count, and a new run logs once more.
TEST(AcceptRetryTest, ARunOfFailuresIsLoggedOnceAndPausesLongerUpToASecond) {
    std::vector<std::string> lines;
    AcceptRetry retry("browser view", [&lines](const std::string& line) { lines.push_back(line); });
    retry.succeeded();
    EXPECT_TRUE(lines.empty());
    std::chrono::milliseconds previous{0};
    for (int n = 0; n < 20; ++n) {
        std::chrono::milliseconds pause = retry.failed("Too many open files");
        EXPECT_GT(pause.count(), 0);
        EXPECT_GE(pause, previous);
        EXPECT_LE(pause, std::chrono::milliseconds(1000));
        previous = pause;
    }
    EXPECT_EQ(previous, std::chrono::milliseconds(1000));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "browser view: accept failed: Too many open files; trying again after pauses, logged when it works");
    retry.succeeded();
    retry.succeeded();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "browser view: accepting again after 20 failed tries");
    // The next run starts again with a short pause.
    EXPECT_LT(retry.failed("Too many open files"), std::chrono::milliseconds(1000));
    EXPECT_EQ(lines.size(), 3u);
}

}  // namespace
