// Anonymous pipes within the process: bytes in order, a peek that never waits and takes nothing,
// the broken pipe once the other end's handles are all closed, and duplicated handles.
#include <gtest/gtest.h>

#include <string>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/Processes.h"
#include "os/Security.h"
#include "os/Sync.h"
#include "os/System.h"

namespace {

using os::UniqueKernelHandle;

// Holds both ends of one pipe. Resetting either member closes that end, which the tests use to
// close one side alone.
struct Pipe {
    UniqueKernelHandle read;
    UniqueKernelHandle write;
};

// A size of 0 asks CreatePipe for its default buffer. A failure is recorded with its last error,
// but the Pipe is still returned, so the test carries on.
Pipe makePipe(os::SECURITY_ATTRIBUTES* attributes = nullptr) {
    Pipe pipe;
    EXPECT_TRUE(os::CreatePipe(pipe.read.out(), pipe.write.out(), attributes, 0)) << os::GetLastError();
    return pipe;
}

// True only when the whole text went out in one call.
bool writeText(os::HANDLE end, const std::string& text) {
    os::DWORD written = 0;
    return os::WriteFile(end, text.data(), static_cast<os::DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// The result of a peek: success, bytes copied, bytes waiting, and the last error on failure.
struct Peek {
    bool ok;
    std::string copied;
    os::DWORD total;
    os::DWORD error;
};

// A size below 128 peeks at only the head of what waits, and it must not exceed the 128-byte
// buffer. On failure the copy and the total are reported empty and the last error is kept.
Peek peek(os::HANDLE end, os::DWORD size = 128) {
    char buffer[128];
    os::DWORD copied = 0, total = 0;
    const bool ok = os::PeekNamedPipe(end, buffer, size, &copied, &total, nullptr) != os::FALSE;
    return {ok, std::string(buffer, ok ? copied : 0), ok ? total : 0, ok ? 0 : os::GetLastError()};
}

TEST(AnonymousPipe, APeekShowsWhatWaitsWithoutTakingIt) {
    Pipe pipe = makePipe();
    // Peeking at an empty pipe returns at once and reports 0 bytes waiting.
    Peek empty = peek(pipe.read.get());
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.total, 0u);

    ASSERT_TRUE(writeText(pipe.write.get(), "watchdog"));
    // Peeking at 5 of the 8 bytes copies "watch" but reports all 8 as waiting, and the read that
    // follows still gets the whole "watchdog".
    Peek some = peek(pipe.read.get(), 5);
    EXPECT_TRUE(some.ok);
    EXPECT_EQ(some.copied, "watch");
    EXPECT_EQ(some.total, 8u);

    char buffer[16];
    os::DWORD got = 0;
    ASSERT_TRUE(os::ReadFile(pipe.read.get(), buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "watchdog");
}

TEST(AnonymousPipe, TheReadEndBreaksOnceEveryWriteEndIsClosedAndNothingWaits) {
    Pipe pipe = makePipe();
    // The duplicate is a second write handle to the same pipe, so closing the original does not
    // yet break it.
    UniqueKernelHandle duplicate;
    ASSERT_TRUE(os::DuplicateHandle(os::GetCurrentProcess(), pipe.write.get(), os::GetCurrentProcess(),
                                    duplicate.out(), 0, os::FALSE, os::DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(writeText(duplicate.get(), "last"));
    pipe.write.reset();
    EXPECT_TRUE(peek(pipe.read.get()).ok) << "the duplicate still writes";
    duplicate.reset();

    // What was written before the end is still read, then the pipe is broken.
    Peek before = peek(pipe.read.get());
    EXPECT_TRUE(before.ok);
    EXPECT_EQ(before.copied, "last");
    char buffer[16];
    os::DWORD got = 0;
    // Only once the last bytes are drained does the break show: while data waits, peek still
    // succeeds.
    ASSERT_TRUE(os::ReadFile(pipe.read.get(), buffer, sizeof buffer, &got, nullptr));
    Peek after = peek(pipe.read.get());
    EXPECT_FALSE(after.ok);
    EXPECT_EQ(after.error, os::ERROR_BROKEN_PIPE);
    EXPECT_FALSE(os::ReadFile(pipe.read.get(), buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(os::GetLastError(), os::ERROR_BROKEN_PIPE);
}

// With the only read end closed, a write fails with ERROR_NO_DATA and the process carries on.
TEST(AnonymousPipe, AWriteWithoutReaderFailsInsteadOfEndingTheProcess) {
    Pipe pipe = makePipe();
    pipe.read.reset();
    EXPECT_FALSE(writeText(pipe.write.get(), "nobody listens"));
    EXPECT_EQ(os::GetLastError(), os::ERROR_NO_DATA);
}

TEST(AnonymousPipe, EachEndDoesOnlyItsOwnPart) {
    Pipe pipe = makePipe();
    // The read end refuses writes and the write end refuses peeks, both with ERROR_ACCESS_DENIED.
    // A handle that is not a pipe, here an event, gives ERROR_INVALID_HANDLE instead.
    EXPECT_FALSE(writeText(pipe.read.get(), "x"));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
    Peek atWriteEnd = peek(pipe.write.get());
    EXPECT_FALSE(atWriteEnd.ok);
    EXPECT_EQ(atWriteEnd.error, os::ERROR_ACCESS_DENIED);
    UniqueKernelHandle event(os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr));
    EXPECT_FALSE(peek(event.get()).ok);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
}

TEST(AnonymousPipe, InheritanceIsAFlagOfEachHandle) {
    // bInheritHandle set to TRUE makes both new ends inheritable.
    os::SECURITY_ATTRIBUTES inheritable{sizeof(os::SECURITY_ATTRIBUTES), nullptr, os::TRUE};
    Pipe pipe = makePipe(&inheritable);
    os::DWORD flags = 0;
    ASSERT_TRUE(os::GetHandleInformation(pipe.read.get(), &flags));
    EXPECT_EQ(flags, os::HANDLE_FLAG_INHERIT);

    UniqueKernelHandle own;
    // A duplicate made with inheritance FALSE has no flag, while the source keeps its own.
    ASSERT_TRUE(os::DuplicateHandle(os::GetCurrentProcess(), pipe.read.get(), os::GetCurrentProcess(), own.out(), 0,
                                    os::FALSE, os::DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(os::GetHandleInformation(own.get(), &flags));
    EXPECT_EQ(flags, 0u);
    ASSERT_TRUE(os::GetHandleInformation(pipe.read.get(), &flags));
    EXPECT_EQ(flags, os::HANDLE_FLAG_INHERIT) << "the source keeps its flag";

    // Mask HANDLE_FLAG_INHERIT with value 0 clears just that flag. A mask the layer does not
    // accept is refused with ERROR_INVALID_PARAMETER.
    ASSERT_TRUE(os::SetHandleInformation(pipe.read.get(), os::HANDLE_FLAG_INHERIT, 0));
    ASSERT_TRUE(os::GetHandleInformation(pipe.read.get(), &flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(os::SetHandleInformation(pipe.read.get(), 0x2, 0x2));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

}  // namespace
