/*
 * Tests C runtime streams opened with _wfopen on machine paths. Text mode writes "\r\n" for each
 * "\n" and reads it back as "\n". Binary mode keeps the bytes. Append mode writes at the end, and
 * positions count the bytes on disk. Failed opens set both errno and the last error. Streams are
 * held in unique_ptrs, and resetting one closes the file, so the host-side bytes can then be read
 * back through contents, which bypasses the os layer.
 */
#include <gtest/gtest.h>

#include <ext/stdio_sync_filebuf.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "support/TemporaryMachine.h"

namespace {

using namespace os;

struct CloseStream {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed open is never passed
    // to fclose.
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

class FileSystemStreams : public ::testing::Test {
protected:
    void SetUp() override { machine.createFolder("drive_c/TPN/log"); }

    std::string contents(const std::string& relative) {
        // Opened in binary mode on the host path, so any carriage returns written by the runtime
        // show up as they are on disk.
        std::ifstream in(machine.hostPath(relative), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    static std::string readRest(std::FILE* stream) {
        std::string all;
        char block[3];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, stream)) > 0) all.append(block, n);
        return all;
    }

    testsupport::TemporaryMachine machine;
};

TEST_F(FileSystemStreams, TextModeWritesCarriageReturnsAndReadsThemAway) {
    Stream out(_wfopen(L"C:\\TPN\\LOG\\UI_bob.log", L"w"));
    ASSERT_TRUE(out);
    std::fputs("one\ntwo\n", out.get());
    EXPECT_EQ(std::ftell(out.get()), 10);  // the bytes on disk, carriage returns counted
    std::fputs("\n\nthree\rfour", out.get());  // line ends at the start, in a row, none at the end
    out.reset();
    // Each "\n" gained a "\r", and the lone "\r" between "three" and "four" was left alone.
    EXPECT_EQ(contents("drive_c/TPN/log/UI_bob.log"), "one\r\ntwo\r\n\r\n\r\nthree\rfour");

    machine.createFile("drive_c/TPN/log/mixed.txt", "a\r\nb\rc\r\n\r\nd\r");
    Stream in(_wfopen(L"C:\\TPN\\log\\mixed.txt", L"rt"));
    ASSERT_TRUE(in);
    // Only "\r\n" pairs become "\n". Lone carriage returns, including the one at the very end, are
    // kept.
    EXPECT_EQ(readRest(in.get()), "a\nb\rc\n\nd\r");
}

TEST_F(FileSystemStreams, BinaryModeKeepsTheBytesAndSeeks) {
    Stream out(_wfopen(L"C:\\TPN\\log\\data.bin", L"wb+"));
    ASSERT_TRUE(out);
    std::fputs("one\ntwo\r\n", out.get());
    // "one\ntwo\r\n" is 9 bytes with no carriage return added.
    EXPECT_EQ(std::ftell(out.get()), 9);
    // The C standard requires a seek between writing and reading on the same stream, and position
    // 4 is just after "one\n".
    ASSERT_EQ(std::fseek(out.get(), 4, SEEK_SET), 0);
    EXPECT_EQ(readRest(out.get()), "two\r\n");
    ASSERT_EQ(std::fseek(out.get(), 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(out.get()), 9);
    out.reset();
    EXPECT_EQ(contents("drive_c/TPN/log/data.bin"), "one\ntwo\r\n");
}

TEST_F(FileSystemStreams, AppendModeAddsAtTheEndAndCreatesAMissingFile) {
    machine.createFile("drive_c/TPN/log/boot.log", "old\r\n");
    Stream out(_wfopen(L"C:\\TPN\\log\\boot.log", L"a"));
    ASSERT_TRUE(out);
    std::fputs("new\n", out.get());
    // The 5 old bytes plus "new\r\n" make 10, so the position counts the whole file on disk.
    EXPECT_EQ(std::ftell(out.get()), 10);
    out.reset();
    EXPECT_EQ(contents("drive_c/TPN/log/boot.log"), "old\r\nnew\r\n");
    Stream created(_wfopen(L"C:\\TPN\\log\\fresh.log", L"a"));
    EXPECT_TRUE(created);
}

// The logger's form: a C++ stream over the runtime stream, whose position is the size on disk.
TEST_F(FileSystemStreams, ACppStreamOverItCountsTheBytesOnDisk) {
    Stream file(_wfopen(L"C:\\TPN\\log\\prog_boot.log", L"a"));
    ASSERT_TRUE(file);
    // stdio_sync_filebuf is a libstdc++ buffer that passes every operation straight to the FILE,
    // so tellp reports the runtime stream's position.
    __gnu_cxx::stdio_sync_filebuf<char> buffer(file.get());
    std::ostream out(&buffer);
    out << "\xEF\xBB\xBF" << "line one\nline two\n" << std::flush;
    // The 3-byte mark plus two lines of 9 characters, each grown by a carriage return to 10, gives
    // 23.
    EXPECT_EQ(static_cast<long>(out.tellp()), 3 + 10 + 10);
    file.reset();
    EXPECT_EQ(contents("drive_c/TPN/log/prog_boot.log"), "\xEF\xBB\xBFline one\r\nline two\r\n");
}

TEST_F(FileSystemStreams, FailuresSetErrnoAndTheLastError) {
    struct Case {
        const wchar_t* path;
        const wchar_t* mode;
        int error;
        DWORD lastError;
    } cases[] = {
        {L"C:\\TPN\\log\\missing.log", L"r", ENOENT, ERROR_FILE_NOT_FOUND},
        {L"C:\\TPN\\missing\\x.log", L"w", ENOENT, ERROR_PATH_NOT_FOUND},
        {L"C:\\TPN\\log", L"r", EACCES, ERROR_ACCESS_DENIED},
        {L"C:\\TPN\\log\\x.log", L"q", EINVAL, ERROR_INVALID_PARAMETER},
        {L"C:\\TPN\\log\\x.log", L"wbt", EINVAL, ERROR_INVALID_PARAMETER},
        {L"C:\\TPN\\log\\x.log", L"r++", EINVAL, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Both error values are cleared so each expectation shows what this failed call set.
        errno = 0;
        SetLastError(0);
        EXPECT_EQ(_wfopen(c.path, c.mode), nullptr) << c.path << L" " << c.mode;
        EXPECT_EQ(errno, c.error) << c.path << L" " << c.mode;
        EXPECT_EQ(GetLastError(), c.lastError) << c.path << L" " << c.mode;
    }
}

}  // namespace
