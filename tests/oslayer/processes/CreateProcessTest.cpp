// Programs of the machine started as processes: their command line, standard handles redirected to
// anonymous pipes, the handles they inherit, their end, exit code and reaping, and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "oslayer/ProcessPeerTestSupport.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/Processes.h"
#include "os/Security.h"
#include "os/Sync.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/TemporaryMachine.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using os::UniqueKernelHandle;
using processtest::readToEnd;

// The wait in milliseconds for a child to end, taken from the test machine's process timeout.
const os::DWORD PROCESS_TIMEOUT_MS = static_cast<os::DWORD>(testsupport::TestMachine::PROCESS_TIMEOUT.count());

struct Pipe {
    UniqueKernelHandle read;
    UniqueKernelHandle write;
};

// The inheritable flag applies to both ends. A size of 0 leaves the buffer size to CreatePipe.
Pipe makePipe(bool inheritable, os::DWORD size = 0) {
    os::SECURITY_ATTRIBUTES attributes{sizeof(os::SECURITY_ATTRIBUTES), nullptr, inheritable ? os::TRUE : os::FALSE};
    Pipe pipe;
    EXPECT_TRUE(os::CreatePipe(pipe.read.out(), pipe.write.out(), &attributes, size)) << os::GetLastError();
    return pipe;
}

// A non-inheritable copy of a handle, as a parent keeps its own end of a child's pipe.
UniqueKernelHandle privateCopy(UniqueKernelHandle& handle) {
    // The copy is not inheritable and the original is reset. Otherwise a child would also inherit
    // the parent's own end: a child holding a copy of its own stdin's write end would never see
    // that input end when the parent closes its writer.
    UniqueKernelHandle copy;
    EXPECT_TRUE(os::DuplicateHandle(os::GetCurrentProcess(), handle.get(), os::GetCurrentProcess(), copy.out(), 0,
                                    os::FALSE, os::DUPLICATE_SAME_ACCESS));
    handle.reset();
    return copy;
}

struct Started {
    UniqueKernelHandle process;
    UniqueKernelHandle thread;
    os::DWORD id = 0;
};

struct StandardHandles {
    os::HANDLE input = nullptr;
    os::HANDLE output = nullptr;
    os::HANDLE error = nullptr;
};

// CreateProcessW of `commandLine`; the last error when it fails.
os::DWORD start(const std::wstring& commandLine, Started& started, bool inheritHandles = true,
                const StandardHandles* standard = nullptr, const wchar_t* directory = nullptr,
                const wchar_t* application = nullptr) {
    // CreateProcessW may write into its command line, so the text is copied into a writable,
    // NUL-terminated buffer.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    os::STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (standard != nullptr) {
        // Standard handles are passed only when the caller gives them; otherwise startup carries
        // none.
        startup.dwFlags = os::STARTF_USESTDHANDLES;
        startup.hStdInput = standard->input;
        startup.hStdOutput = standard->output;
        startup.hStdError = standard->error;
    }
    os::PROCESS_INFORMATION information{};
    if (!os::CreateProcessW(application, writable.data(), nullptr, nullptr, inheritHandles ? os::TRUE : os::FALSE,
                            os::CREATE_NO_WINDOW, nullptr, directory, &startup, &information))
        return os::GetLastError();
    // `started` is filled only on success, so on failure the caller's handles stay empty.
    started.process.reset(information.hProcess);
    started.thread.reset(information.hThread);
    started.id = information.dwProcessId;
    return os::ERROR_SUCCESS;
}

std::size_t openDescriptors() {
    std::size_t count = 0;
    // Counts the entries of /proc/self/fd. The descriptor the iterator opens for itself is counted
    // too, but it is the same in every count, so before-and-after comparisons cancel it.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::size_t start = 0;
    // Only text ended by '\n' becomes a line, so "a\nb" gives {"a"} and a trailing partial line is
    // dropped.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        found.push_back(text.substr(start, end - start));
    return found;
}

class CreateProcess : public ::testing::Test {
protected:
    // The peer's command line: its quoted path, then `arguments`.
    std::wstring peer(const std::wstring& arguments) const { return L"\"" + peer_ + L"\" " + arguments; }

    // Runs the peer with its standard output into a pipe and returns what it wrote once it ended.
    std::string outputOf(const std::wstring& commandLine, const wchar_t* directory = nullptr) {
        // Both standard output and standard error go to the write end. The parent keeps only a
        // non-inheritable reader.
        Pipe output = makePipe(true);
        UniqueKernelHandle reader = privateCopy(output.read);
        StandardHandles standard{nullptr, output.write.get(), output.write.get()};
        Started started;
        EXPECT_EQ(start(commandLine, started, true, &standard, directory), os::ERROR_SUCCESS);
        // The parent's write end must be closed before reading. readToEnd ends only when no write
        // end is left, so with the parent still holding one it would block after the child exits.
        output.write.reset();
        std::string text = readToEnd(reader.get());
        EXPECT_EQ(os::WaitForSingleObject(started.process.get(), PROCESS_TIMEOUT_MS), os::WAIT_OBJECT_0);
        return text;
    }

    testsupport::TemporaryMachine machine_;
    // The peer is installed into this test's machine; peer_ is the path the child is started by.
    std::wstring peer_ = processtest::installProcessPeer(machine_.root());
};

TEST_F(CreateProcess, RedirectedOutputIsPeekedWithoutBlockingAndTheEndIsSeenByAWait) {
    Pipe output = makePipe(true);
    UniqueKernelHandle reader = privateCopy(output.read);
    Pipe input = makePipe(true, 256);
    UniqueKernelHandle writer = privateCopy(input.write);
    StandardHandles standard{input.read.get(), output.write.get(), output.write.get()};
    Started started;
    ASSERT_EQ(start(peer(L"wait-stdin 7"), started, true, &standard), os::ERROR_SUCCESS);
    // The parent drops its copies of the child's ends, so the child alone holds them.
    output.write.reset();
    input.read.reset();

    // The child runs and writes nothing: the peek finds the pipe whole and empty, and returns.
    char buffer[128];
    // Starts at 99 so that the peek must overwrite it with 0.
    os::DWORD copied = 99;
    ASSERT_TRUE(os::PeekNamedPipe(reader.get(), buffer, sizeof buffer, &copied, nullptr, nullptr)) << os::GetLastError();
    EXPECT_EQ(copied, 0u);
    os::DWORD code = 0;
    ASSERT_TRUE(os::GetExitCodeProcess(started.process.get(), &code));
    EXPECT_EQ(code, os::STILL_ACTIVE);
    EXPECT_EQ(os::WaitForSingleObject(started.process.get(), 0), os::WAIT_TIMEOUT);
    EXPECT_EQ(os::GetProcessId(started.process.get()), started.id);

    // Closing the parent's end of its input ends the child.
    writer.reset();
    const os::HANDLE both[] = {started.thread.get(), started.process.get()};
    // bWaitAll is TRUE, so both the thread and the process must be signaled.
    EXPECT_EQ(os::WaitForMultipleObjects(2, both, os::TRUE, PROCESS_TIMEOUT_MS), os::WAIT_OBJECT_0);
    ASSERT_TRUE(os::GetExitCodeProcess(started.process.get(), &code));
    EXPECT_EQ(code, 7u);
    // Once the child has ended, no write end of its output is left, so the peek fails with
    // ERROR_BROKEN_PIPE.
    EXPECT_FALSE(os::PeekNamedPipe(reader.get(), buffer, sizeof buffer, &copied, nullptr, nullptr));
    EXPECT_EQ(os::GetLastError(), os::ERROR_BROKEN_PIPE);
}

TEST_F(CreateProcess, WhatTheChildWroteIsPeekedAndThenRead) {
    Pipe output = makePipe(true);
    UniqueKernelHandle reader = privateCopy(output.read);
    StandardHandles standard{nullptr, output.write.get(), output.write.get()};
    Started started;
    ASSERT_EQ(start(peer(L"args one two"), started, true, &standard), os::ERROR_SUCCESS);
    output.write.reset();
    ASSERT_EQ(os::WaitForSingleObject(started.process.get(), PROCESS_TIMEOUT_MS), os::WAIT_OBJECT_0);

    // The "args" peer prints the program as it was named, then each argument, one per line.
    const std::string expected = os::wideToUtf8(peer_) + "\nargs\none\ntwo\n";
    char buffer[4];
    os::DWORD copied = 0, total = 0;
    // The peek copies only 4 bytes but reports the total in the pipe. Peeking does not consume, so
    // readToEnd still reads everything.
    ASSERT_TRUE(os::PeekNamedPipe(reader.get(), buffer, sizeof buffer, &copied, &total, nullptr));
    EXPECT_EQ(std::string(buffer, copied), expected.substr(0, 4));
    EXPECT_EQ(total, expected.size());
    EXPECT_EQ(readToEnd(reader.get()), expected);
    // readToEnd stops at end of pipe, which leaves ERROR_BROKEN_PIPE as the last error.
    EXPECT_EQ(os::GetLastError(), os::ERROR_BROKEN_PIPE);
}

// The command line's tokens after the program, as the program receives them.
struct SplitCase {
    const wchar_t* arguments;
    std::vector<std::string> expected;
};

TEST_F(CreateProcess, TheCommandLineIsSplitByTheRuntimesRules) {
    // Backslashes are literal unless they come before a quote. There, 2n backslashes give n and
    // the quote toggles quoting, as a\\"b c" gives a\b c; 2n+1 backslashes give n and a literal
    // quote, as a\\\"b gives a\"b.
    const SplitCase cases[] = {
        {LR"(a  b	c)", {"a", "b", "c"}},
        {LR"("a b" c)", {"a b", "c"}},
        {LR"(a\\b c\)", {R"(a\\b)", R"(c\)"}},
        {LR"("a\"b")", {R"(a"b)"}},
        {LR"(a\\"b c")", {R"(a\b c)"}},
        {LR"(a\\\"b)", {R"(a\"b)"}},
        {LR"("" x)", {"", "x"}},
        {LR"(a"b c"d)", {"ab cd"}},
    };
    for (const SplitCase& c : cases) {
        // Every expected list starts with the program as named and the peer's "args" word.
        std::vector<std::string> expected = {os::wideToUtf8(peer_), "args"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(lines(outputOf(peer(L"args ") + c.arguments)), expected) << os::wideToUtf8(c.arguments);
    }
}

// The one text a program reads back: its program quoted when it holds a blank, and each argument in
// the form the runtime splits into that argument again.
TEST_F(CreateProcess, TheCommandLineIsGivenBackInAFormThatSplitsIntoTheSameArguments) {
    const struct {
        const wchar_t* arguments;
        const char* expected;
    } cases[] = {
        {L"a  b", "a b"},
        {LR"("b c" "")", R"("b c" "")"},
        {LR"("a\"b")", R"("a\"b")"},
        {LR"(x\ y)", R"(x\ y)"},
        {LR"("a b\\")", R"("a b\\")"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> shown = lines(outputOf(peer(L"command-line ") + c.arguments));
        EXPECT_EQ(shown, (std::vector<std::string>{"\"" + os::wideToUtf8(peer_) + "\" command-line " + c.expected}))
            << os::wideToUtf8(c.arguments);
    }
}

TEST_F(CreateProcess, AProgramNamedWithoutExtensionIsTheExeAndKeepsItsNameAsWritten) {
    // Drops the 4 characters of ".exe". The peer must still start and report its name without the
    // extension.
    const std::wstring withoutExtension = peer_.substr(0, peer_.size() - 4);
    EXPECT_EQ(lines(outputOf(L"\"" + withoutExtension + L"\" args x")),
              (std::vector<std::string>{os::wideToUtf8(withoutExtension), "args", "x"}));
}

TEST_F(CreateProcess, TheChildRunsInTheSameMachineInTheFolderItWasGiven) {
    // The folder name holds a blank, so the directory is passed as "C:\Work Folder". The peer's
    // second line, the machine root it sees, must equal this test's machine root.
    machine_.createFolder("drive_c/Work Folder");
    EXPECT_EQ(lines(outputOf(peer(L"directory"), L"C:\\Work Folder")),
              (std::vector<std::string>{"C:\\Work Folder", machine_.root()}));
}

struct FailureCase {
    const char* what;
    std::wstring commandLine;
    os::DWORD expected;
    const wchar_t* directory = nullptr;
};

TEST_F(CreateProcess, FailuresGiveWindowsCodesAndLeaveNoDescriptorOpen) {
    // notes.exe has mode 0644 and is not executable (access denied). broken.exe is executable but
    // not a program (bad format). folder.exe is a folder (access denied).
    machine_.createFile("drive_c/Tools/notes.exe", "not a program\n");
    ::chmod(machine_.hostPath("drive_c/Tools/notes.exe").c_str(), 0644);
    machine_.createFile("drive_c/Tools/broken.exe", "not a program either\n");
    machine_.createFolder("drive_c/Tools/folder.exe");
    ::chmod(machine_.hostPath("drive_c/Tools/broken.exe").c_str(), 0755);
    const FailureCase cases[] = {
        {"missing program", L"\"C:\\Tools\\missing.exe\" x", os::ERROR_FILE_NOT_FOUND},
        {"missing folder", L"\"C:\\No Such Folder\\tool.exe\" x", os::ERROR_PATH_NOT_FOUND},
        {"not executable", L"C:\\Tools\\notes.exe", os::ERROR_ACCESS_DENIED},
        {"a folder", L"C:\\Tools\\folder.exe", os::ERROR_ACCESS_DENIED},
        {"not a program", L"C:\\Tools\\broken.exe", os::ERROR_BAD_EXE_FORMAT},
        {"missing current folder", peer(L"exit 0"), os::ERROR_DIRECTORY, L"C:\\Nowhere"},
    };
    // One pipe serves all cases and is made before the loop, so its descriptors are already in
    // each `before` count.
    Pipe output = makePipe(true);
    StandardHandles standard{nullptr, output.write.get(), output.write.get()};
    for (const FailureCase& c : cases) {
        const std::size_t before = openDescriptors();
        Started started;
        EXPECT_EQ(start(c.commandLine, started, true, &standard, c.directory), c.expected) << c.what;
        // A failed start must close every descriptor it opened, for any of the failures above.
        EXPECT_EQ(openDescriptors(), before) << c.what;
    }
}

TEST_F(CreateProcess, AProcessIsReapedAlsoWhenItsHandlesAreClosedBeforeItEnds) {
    Pipe input = makePipe(true);
    UniqueKernelHandle writer = privateCopy(input.write);
    StandardHandles standard{input.read.get(), nullptr, nullptr};
    Started started;
    ASSERT_EQ(start(peer(L"wait-stdin 0"), started, true, &standard), os::ERROR_SUCCESS);
    input.read.reset();
    // The id is used as the host's /proc entry, and it is taken before the handles are closed.
    const std::string procEntry = "/proc/" + std::to_string(started.id);
    // Both handles are closed while the child still waits on stdin, so no handle is left to wait
    // on it.
    started.process.reset();
    started.thread.reset();
    ASSERT_TRUE(std::filesystem::exists(procEntry));

    // Closing the writer lets the child exit. Its /proc entry must then vanish, which shows the
    // layer reaped it without a wait.
    writer.reset();
    // A zombie keeps its /proc entry until it is reaped.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !std::filesystem::exists(procEntry); },
                                       [&] { return procEntry + " is still there"; }));
}

// How a handle comes to be inheritable, and whether a child started with or without handle
// inheritance then holds the pipe end it names.
enum class Marking { Created, SetLater, Duplicated, NotMarked };

struct InheritanceCase {
    const char* what;
    Marking marking;
    bool inheritHandles;
    bool held;
};

TEST_F(CreateProcess, OnlyInheritableHandlesPassAndOnlyWithInheritance) {
    const InheritanceCase cases[] = {
        {"created inheritable, inherited", Marking::Created, true, true},
        {"created inheritable, not inherited", Marking::Created, false, false},
        {"marked by SetHandleInformation", Marking::SetLater, true, true},
        {"an inheritable duplicate", Marking::Duplicated, true, true},
        {"not inheritable", Marking::NotMarked, true, false},
    };
    for (const InheritanceCase& c : cases) {
        // Only Marking::Created makes the pipe inheritable at creation. The other markings start
        // from a non-inheritable write end.
        Pipe pipe = makePipe(c.marking == Marking::Created);
        if (c.marking == Marking::SetLater) {
            ASSERT_TRUE(os::SetHandleInformation(pipe.write.get(), os::HANDLE_FLAG_INHERIT, os::HANDLE_FLAG_INHERIT));
        }
        if (c.marking == Marking::Duplicated) {
            UniqueKernelHandle duplicate;
            ASSERT_TRUE(os::DuplicateHandle(os::GetCurrentProcess(), pipe.write.get(), os::GetCurrentProcess(),
                                            duplicate.out(), 0, os::TRUE,
                                            os::DUPLICATE_SAME_ACCESS | os::DUPLICATE_CLOSE_SOURCE));
            // DUPLICATE_CLOSE_SOURCE already closed the original, so it is released rather than
            // reset to avoid a second close.
            pipe.write.release();  // closed by the duplication
            pipe.write.reset(duplicate.release());
        }
        os::DWORD flags = 0;
        ASSERT_TRUE(os::GetHandleInformation(pipe.write.get(), &flags));
        // The flags must be exactly HANDLE_FLAG_INHERIT for every marked case and 0 otherwise.
        EXPECT_EQ(flags, c.marking == Marking::NotMarked ? 0u : os::HANDLE_FLAG_INHERIT) << c.what;

        Started started;
        // No standard handles are given, so the child can hold the write end only by inheriting
        // it.
        ASSERT_EQ(start(peer(L"sleep"), started, c.inheritHandles), os::ERROR_SUCCESS) << c.what;
        // With the parent's write end closed, the pipe is broken unless the child holds a copy.
        pipe.write.reset();
        os::DWORD copied = 0;
        auto broken = [&] { return !os::PeekNamedPipe(pipe.read.get(), nullptr, 0, &copied, nullptr, nullptr); };
        if (c.held) {
            EXPECT_FALSE(broken()) << c.what;
        } else {
            // The host closes what the child does not inherit as the program starts, which may be
            // just after CreateProcessW has returned.
            EXPECT_TRUE(testsupport::waitUntil(broken, [&] { return std::string(c.what) + ": the pipe is not broken"; }));
        }

        // Once the child has gone, no write end is left anywhere.
        ASSERT_TRUE(os::TerminateProcess(started.process.get(), 42));
        // After the child is terminated and waited for, the peek must fail with ERROR_BROKEN_PIPE
        // in every case, held or not.
        ASSERT_EQ(os::WaitForSingleObject(started.process.get(), PROCESS_TIMEOUT_MS), os::WAIT_OBJECT_0);
        EXPECT_FALSE(os::PeekNamedPipe(pipe.read.get(), nullptr, 0, &copied, nullptr, nullptr)) << c.what;
        EXPECT_EQ(os::GetLastError(), os::ERROR_BROKEN_PIPE) << c.what;
    }
}

TEST_F(CreateProcess, ATerminatedProcessEndsWithTheCodeGiven) {
    Started started;
    ASSERT_EQ(start(peer(L"sleep"), started), os::ERROR_SUCCESS);
    // TerminateProcess sets the exit code, here 0xC0DE, which GetExitCodeProcess must return.
    ASSERT_TRUE(os::TerminateProcess(started.process.get(), 0xC0DE));
    ASSERT_EQ(os::WaitForSingleObject(started.process.get(), PROCESS_TIMEOUT_MS), os::WAIT_OBJECT_0);
    os::DWORD code = 0;
    ASSERT_TRUE(os::GetExitCodeProcess(started.process.get(), &code));
    EXPECT_EQ(code, 0xC0DEu);
    // An ended process cannot be ended again.
    EXPECT_FALSE(os::TerminateProcess(started.process.get(), 1));
    // A second TerminateProcess on an ended process fails with ERROR_ACCESS_DENIED.
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
}

TEST_F(CreateProcess, TheApplicationNameNamesTheProgramAndTheCommandLineItsArguments) {
    Pipe output = makePipe(true);
    UniqueKernelHandle reader = privateCopy(output.read);
    StandardHandles standard{nullptr, output.write.get(), output.write.get()};
    Started started;
    // As the help viewer is started: the program, then its command line with the document unquoted.
    ASSERT_EQ(start(L"viewer args C:\\Help\\Product.chm", started, true, &standard, nullptr, peer_.c_str()),
              os::ERROR_SUCCESS);
    output.write.reset();
    EXPECT_EQ(lines(readToEnd(reader.get())), (std::vector<std::string>{"viewer", "args", "C:\\Help\\Product.chm"}));
}

}  // namespace
