// How pipe names map onto the machine's pipes folder, and which ends may read and write.
#include <filesystem>
#include <set>

#include "PipeTestSupport.h"

namespace {

using namespace os;
using namespace testsupport;

// A name every pipe call must refuse, paired with the error each of those calls has to leave in
// GetLastError.
struct BadName {
    const wchar_t* path;
    DWORD error;
};

// Each value of BadName runs in a fresh PipeTest machine, so the folder listing at the end of the
// test sees only what that one name could have made.
class PipeBadNameTest : public PipeTest, public ::testing::WithParamInterface<BadName> {};

TEST_P(PipeBadNameTest, IsRefusedAndMakesNoFileOutsideThePipesFolder) {
    const BadName name = GetParam();
    // Creating a server, waiting for an instance and opening a client must all refuse the name
    // with the same error. A name that one path rejects cannot then reach the host through another
    // path.
    EXPECT_EQ(CreateNamedPipeW(name.path, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), name.error);
    EXPECT_FALSE(WaitNamedPipeW(name.path, 0));
    EXPECT_EQ(GetLastError(), name.error);
    EXPECT_EQ(CreateFileW(name.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), name.error);

    // Walks everything below the machine's root, relative to it. The set must be exactly
    // {"drive_c"}, so any file or folder that a refused name produced, such as one named "escaped"
    // above the pipes folder, fails the case.
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(machine.root()))
        entries.insert(std::filesystem::relative(entry.path(), machine.root()).string());
    EXPECT_EQ(entries, (std::set<std::string>{"drive_c"}));
}

// Empty, ".", "..", names that climb with either separator, and names that hold a line break are
// invalid names. Only the overlong name is refused with ERROR_FILENAME_EXCED_RANGE.
INSTANTIATE_TEST_SUITE_P(
    Names, PipeBadNameTest,
    ::testing::Values(BadName{L"\\\\.\\pipe\\", ERROR_INVALID_NAME}, BadName{L"\\\\.\\pipe\\.", ERROR_INVALID_NAME},
                      BadName{L"\\\\.\\pipe\\..", ERROR_INVALID_NAME},
                      BadName{L"\\\\.\\pipe\\..\\..\\escaped", ERROR_INVALID_NAME},
                      BadName{L"\\\\.\\pipe\\../escaped", ERROR_INVALID_NAME},
                      BadName{L"\\\\.\\pipe\\line\nbreak", ERROR_INVALID_NAME},
                      BadName{L"\\\\.\\pipe\\xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                              ERROR_FILENAME_EXCED_RANGE}));

TEST_F(PipeTest, CreatingFromAPathThatIsNoPipeFails) {
    EXPECT_EQ(CreateNamedPipeW(L"C:\\pipe\\x", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

// The comparison folds non-ASCII letters as well as the prefix. The server is made as
// "Ärger-Pipe", and "\\.\PIPE\äRGER-pIPE" must open it.
TEST_F(PipeTest, NamesCompareWithoutRegardToCase) {
    auto server = createServer(L"Ärger-Pipe");
    OwnedHandle client(CreateFileW(L"\\\\.\\PIPE\\äRGER-pIPE", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   0, nullptr));
    EXPECT_NE(client.get(), INVALID_HANDLE_VALUE) << GetLastError();
}

TEST_F(PipeTest, EachEndMayOnlyUseThePipesDirection) {
    // An inbound pipe carries data from the client to the server only.
    OwnedHandle server(CreateNamedPipeW(pipePath(L"inbound").c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE, 1, 0, 0, 0,
                                        nullptr));
    ASSERT_NE(server.get(), INVALID_HANDLE_VALUE);
    // openError asks for read and write, which an inbound pipe denies to a client.
    EXPECT_EQ(openError(L"inbound"), ERROR_ACCESS_DENIED);

    auto client = openClient(L"inbound", GENERIC_WRITE);
    ASSERT_NE(client.get(), INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(connectClient(server.get()));
    // On an inbound pipe the client may not read and the server may not write, and both calls fail
    // with ERROR_ACCESS_DENIED. The client's write of "yes" still reaches the server.
    EXPECT_EQ(readBytes(client.get(), 4).code, ERROR_ACCESS_DENIED);
    EXPECT_EQ(writeText(server.get(), "no"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(writeText(client.get(), "yes"), 0u);
    // Asks for 4 bytes, but the message holds 3, so the read returns the whole message "yes".
    EXPECT_EQ(readBytes(server.get(), 4).bytes, "yes");
}

// A byte-type pipe cannot take message read mode, either by SetNamedPipeHandleState later or by
// combining the flags at creation. Both attempts fail with ERROR_INVALID_PARAMETER.
TEST_F(PipeTest, MessageReadModeNeedsAMessagePipe) {
    OwnedHandle server(CreateNamedPipeW(pipePath(L"stream").c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0,
                                        nullptr));
    ASSERT_NE(server.get(), INVALID_HANDLE_VALUE);
    DWORD mode = PIPE_READMODE_MESSAGE;
    EXPECT_FALSE(SetNamedPipeHandleState(server.get(), &mode, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateNamedPipeW(pipePath(L"other").c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_MESSAGE, 1,
                               0, 0, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
