// Record devices: a server in the test, writers in child processes. Every write is one record that
// arrives whole and in order; opening fails while nobody serves the device.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "os/Devices.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/TestMachine.h"

namespace {

using os::DWORD;
using testsupport::TestMachine;

// Lookup of this name ignores case: the lowercase and mixed-case spellings used below reach the
// same device.
constexpr const wchar_t* DEVICE = L"\\\\.\\KWZTPN_Ack";
// Long enough for a child process to start and open the device, scaled through scaledTimeoutMs.
const DWORD GENEROUS_MS = testsupport::scaledTimeoutMs(std::chrono::seconds(20));
// The default read buffer, and also the largest record written below, so such a record fills a
// read exactly.
constexpr DWORD LARGEST_RECORD = 65536;

// Bytes count up from seed modulo 251, so records of other sizes or seeds differ and a misplaced
// byte shows. For example, record(3, 'b') is "bcd".
std::string record(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i % 251);
    return bytes;
}

os::UniqueKernelHandle openWriter(const std::wstring& path = DEVICE, DWORD access = os::GENERIC_WRITE) {
    return os::UniqueKernelHandle(os::CreateFileW(path.c_str(), access, 0, nullptr, os::OPEN_EXISTING, 0, nullptr));
}

// Arguments: the device, then the sizes of the records to write, each of its own seed. Exit status
// 0 when every record was written whole, else the last error of the step that failed.
KWZ_CHILD_MAIN(WriteRecords) {
    // arguments.at(0) is the device path. When nobody serves it, the child exits with the open's
    // last error.
    os::UniqueKernelHandle device = openWriter(os::utf8ToWide(arguments.at(0)));
    if (!device) return static_cast<int>(os::GetLastError());
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // The record at argument i is seeded with 'a' + i. Sizes given as 22 and 65536 are
        // therefore written with seeds 'b' and 'c', as the server side expects.
        std::string bytes = record(std::stoul(arguments[i]), static_cast<char>('a' + i));
        DWORD written = 0;
        if (!os::WriteFile(device.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return static_cast<int>(os::GetLastError());
        // 255 marks a write that succeeded but came up short.
        if (written != bytes.size()) return 255;
    }
    return 0;
}

struct Read {
    DWORD code;
    std::string bytes;
};

// Reads one record into a buffer of size bytes. The code is 0 or the last error, and bytes keeps
// whatever was copied, even when the code is ERROR_MORE_DATA.
Read readRecord(os::HANDLE writer, DWORD size = LARGEST_RECORD) {
    std::string buffer(size, '\0');
    DWORD count = 0;
    DWORD code = os::ReadFile(writer, buffer.data(), size, &count, nullptr) ? 0 : os::GetLastError();
    buffer.resize(count);
    return Read{code, buffer};
}

// Each test gets its own TestMachine for its whole run.
class CommandDeviceTest : public ::testing::Test {
protected:
    TestMachine machine;
};

// A writer can open only while a server handle exists, and closing the server takes the name away
// again.
TEST_F(CommandDeviceTest, OpeningFailsWhileNobodyServesTheDevice) {
    EXPECT_FALSE(openWriter());
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
    {
        os::UniqueKernelHandle server(os::CreateDeviceServerW(DEVICE));
        ASSERT_TRUE(server);
        EXPECT_TRUE(openWriter());
    }
    EXPECT_FALSE(openWriter()) << "the device outlived its server";
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
}

TEST_F(CommandDeviceTest, EachWriteOfAnotherProcessArrivesAsOneWholeRecord) {
    os::UniqueKernelHandle server(os::CreateDeviceServerW(DEVICE));
    ASSERT_TRUE(server);
    // The child opens the lowercase name and writes records of 22, 65536 and 1 bytes. Each read
    // returns exactly one record, and once the child has closed, the next read reports
    // ERROR_BROKEN_PIPE.
    auto& child = machine.startChild("WriteRecords", {"\\\\.\\kwztpn_ack", "22", "65536", "1"});
    os::UniqueKernelHandle writer(os::AcceptDeviceWriter(server.get(), GENEROUS_MS));
    ASSERT_TRUE(writer) << os::GetLastError();
    for (auto [size, seed] : {std::pair<std::size_t, char>{22, 'b'}, {65536, 'c'}, {1, 'd'}}) {
        Read got = readRecord(writer.get());
        EXPECT_EQ(got.code, 0u);
        EXPECT_EQ(got.bytes, record(size, seed)) << size;
    }
    EXPECT_EQ(readRecord(writer.get()).code, os::ERROR_BROKEN_PIPE);
    EXPECT_EQ(child.wait(TestMachine::PROCESS_TIMEOUT), 0);
}

TEST_F(CommandDeviceTest, ARecordLargerThanTheBufferIsReadInParts) {
    os::UniqueKernelHandle server(os::CreateDeviceServerW(DEVICE));
    // The writer opens and writes before the server accepts, and the record waits to be read.
    os::UniqueKernelHandle device = openWriter();
    ASSERT_TRUE(device);
    const std::string bytes = record(10, 'x');
    DWORD written = 0;
    ASSERT_TRUE(os::WriteFile(device.get(), bytes.data(), 10, &written, nullptr));
    os::UniqueKernelHandle writer(os::AcceptDeviceWriter(server.get(), GENEROUS_MS));
    // Reading 6 of the 10 bytes gives ERROR_MORE_DATA and the first 6 bytes. The next read returns
    // the remaining 4, not a new record.
    Read head = readRecord(writer.get(), 6);
    EXPECT_EQ(head.code, os::ERROR_MORE_DATA);
    EXPECT_EQ(head.bytes, bytes.substr(0, 6));
    EXPECT_EQ(readRecord(writer.get()).bytes, bytes.substr(6));
}

TEST_F(CommandDeviceTest, OneServerPerDevice) {
    os::UniqueKernelHandle server(os::CreateDeviceServerW(DEVICE));
    ASSERT_TRUE(server);
    // A second server under a name that differs only in case is refused with ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(os::UniqueKernelHandle(os::CreateDeviceServerW(L"\\\\.\\kwzTPN_ACK")));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ALREADY_EXISTS);
}

TEST_F(CommandDeviceTest, AcceptGivesUpAfterItsTimeOut) {
    os::UniqueKernelHandle server(os::CreateDeviceServerW(DEVICE));
    // No writer arrives, so the 10 ms accept returns null with ERROR_TIMEOUT.
    EXPECT_EQ(os::AcceptDeviceWriter(server.get(), 10), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_TIMEOUT);
}

TEST_F(CommandDeviceTest, TheDeviceIsOnlyWritten) {
    os::UniqueKernelHandle server(os::CreateDeviceServerW(DEVICE));
    // Only write access is granted, so asking for read as well is denied. An empty name, a name
    // with a further backslash and ".." are all rejected as device names.
    EXPECT_FALSE(openWriter(DEVICE, os::GENERIC_READ | os::GENERIC_WRITE));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
    for (const wchar_t* bad : {L"\\\\.\\", L"\\\\.\\a\\b", L"\\\\.\\.."}) {
        EXPECT_FALSE(os::UniqueKernelHandle(os::CreateDeviceServerW(bad)));
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_NAME);
    }
}

TEST_F(CommandDeviceTest, AWriterOfAnotherAccountReachesTheDevice) {
    os::UniqueKernelHandle server(os::CreateDeviceServerW(DEVICE));
    // The child runs under NOBODY_UID, and its record still reaches this server.
    auto& child = machine.startChild("WriteRecords", {"\\\\.\\KWZTPN_Ack", "22"}, testsupport::NOBODY_UID);
    os::UniqueKernelHandle writer(os::AcceptDeviceWriter(server.get(), GENEROUS_MS));
    ASSERT_TRUE(writer);
    EXPECT_EQ(readRecord(writer.get()).bytes, record(22, 'b'));
    EXPECT_EQ(child.wait(TestMachine::PROCESS_TIMEOUT), 0);
}

}  // namespace
