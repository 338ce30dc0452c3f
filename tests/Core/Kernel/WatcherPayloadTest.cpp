// The watcher pipe's header and payloads against their bytes written out by hand: the client's
// writer gives exactly those bytes, and the watcher's reader takes exactly those fields from them,
// or refuses counts that do not fit.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Kernel/WatcherProtocol.h"
#include "WatcherRequestBytes.h"
#include "WireTokens.h"

namespace kerneltest {
namespace {

using namespace watcherbytes;
using vq::WatcherRequestHeader;
using vq::watcher::EventLogPayload;
using vq::watcher::readPayload;
using vq::watcher::RegistryValuePayload;
using vq::watcher::ServiceNamePayload;
using vq::watcher::writePayload;

std::string text(const std::wstring& wide) {
    const Bytes bytes = utf16(wide);
    return std::string(bytes.begin(), bytes.end());
}

std::string wire(const char* hex) {
    const Bytes bytes = hexBytes(hex);
    return std::string(bytes.begin(), bytes.end());
}

template <class Payload>
std::optional<Payload> readAll(const std::string& bytes) {
    return readPayload<Payload>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::int32_t>(bytes.size()));
}

RegistryValuePayload registryValue(const std::wstring& suffix, const std::wstring& name, std::uint32_t type,
                                   const std::string& data, std::uint32_t deleteFlag) {
    RegistryValuePayload payload;
    payload.root = 0x80000002;
    payload.suffix = text(suffix);
    payload.valueName = text(name);
    payload.valueType = type;
    payload.data = data;
    payload.deleteFlag = deleteFlag;
    return payload;
}

bool operator==(const RegistryValuePayload& a, const RegistryValuePayload& b) {
    return a.root == b.root && a.suffix == b.suffix && a.valueName == b.valueName && a.valueType == b.valueType &&
           a.data == b.data && a.deleteFlag == b.deleteFlag;
}

bool operator==(const EventLogPayload& a, const EventLogPayload& b) {
    return a.mode == b.mode && a.lineLimit == b.lineLimit && a.line == b.line && a.logName == b.logName;
}

// The client writes `payload` as the bytes `hex`, and the watcher reads it back from them.
template <class Payload>
void expectTravelsAs(const Payload& payload, const char* hex, const char* what) {
    EXPECT_EQ(writePayload(payload), wire(hex)) << what;
    const std::optional<Payload> read = readAll<Payload>(wire(hex));
    ASSERT_TRUE(read) << what;
    EXPECT_TRUE(*read == payload) << what;
}

TEST(WatcherPayload, RegistryValuesTravelAsTheirKnownBytes) {
    struct Case {
        const char* what;
        RegistryValuePayload payload;
        const char* bytes;
    } cases[] = {
        {"a number setting", registryValue(L"Ui", L"AutoSubmissions", 4, std::string("\x01\0\0\0", 4), 0),
         UI_DWORD_PAYLOAD},
        {"a text setting", registryValue(L"Ui", L"LanguageLocale", 1, text(L"EN_US"), 0),
         UI_STRING_PAYLOAD},
        {"a binary value, deleted", registryValue(L"", L"B", 3, "\x01\x02\x03", 1), PRODUCT_BINARY_PAYLOAD},
    };
    for (const Case& c : cases) expectTravelsAs(c.payload, c.bytes, c.what);
}

TEST(WatcherPayload, EventLogRequestsTravelAsTheirKnownBytes) {
    struct Case {
        const char* what;
        EventLogPayload payload;
        const char* bytes;
    } cases[] = {
        {"append a line", {0, 50, text(L"line 1"), text(L"main")}, APPEND_LINE_PAYLOAD},
        {"delete a log", {0, 50, "", text(L"main")}, DELETE_LOG_PAYLOAD},
        {"delete every log", {0, 0, "", ""}, DELETE_ALL_LOGS_PAYLOAD},
    };
    for (const Case& c : cases) expectTravelsAs(c.payload, c.bytes, c.what);
}

TEST(WatcherPayload, AServiceNameIsTheWholePayload) {
    const std::string bytes = wire(START_AGENT_PAYLOAD);
    EXPECT_EQ(ServiceNamePayload{text(L"KWZTPNAgent")}.write(), bytes);
    EXPECT_EQ(ServiceNamePayload::read(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       static_cast<std::int32_t>(bytes.size()))
                  .serviceName,
              text(L"KWZTPNAgent"));
}

TEST(WatcherPayload, TheReaderRefusesCountsThatDoNotFit) {
    // Mode, N, L, M, then L + M bytes.
    struct Case {
        const char* what;
        const char* bytes;
        bool fits;
    } cases[] = {
        {"counted bytes end with the payload", "00000000 00000000 02000000 02000000 6100 6200", true},
        {"bytes after the counted ones are no matter", "00000000 00000000 02000000 00000000 6100 ffff", true},
        {"counted bytes reach past the payload", "00000000 00000000 02000000 04000000 6100 6200", false},
        {"a negative count", "00000000 00000000 feffffff 02000000 6100 6200", false},
        {"a count above 4096", "00000000 00000000 01100000 00000000 6100 6200", false},
        {"a head cut short", "00000000 00000000 00000000", false},
    };
    for (const Case& c : cases) EXPECT_EQ(readAll<EventLogPayload>(wire(c.bytes)).has_value(), c.fits) << c.what;
    const std::string empty = wire("00000000 00000000 00000000 00000000");
    EXPECT_FALSE(readPayload<EventLogPayload>(reinterpret_cast<const std::uint8_t*>(empty.data()), -1))
        << "a request shorter than its header";

    // A count of 4096 is taken when its bytes arrived.
    const std::string largest = wire("00000000 00000000 00100000 00000000") + std::string(4096, 'x');
    const std::optional<EventLogPayload> read = readAll<EventLogPayload>(largest);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->line, std::string(4096, 'x'));
}

TEST(WatcherPayload, TheHeaderTravelsAsItsKnownBytes) {
    const Bytes bytes = hexBytes(
        "000102030405060708090a0b0c0d0e0f"
        "44000000 78563412 02000000 1f000000 04000000");
    WatcherRequestHeader header;
    for (std::uint8_t i = 0; i < header.token.size(); ++i) header.token[i] = i;
    header.payloadBytes = 0x44;
    header.requestId = 0x12345678;
    header.command = 2;
    header.result = 31;
    header.outValue = 4;
    Bytes written(WatcherRequestHeader::SIZE);
    header.writeTo(written.data());
    EXPECT_EQ(written, bytes);
    const WatcherRequestHeader read = WatcherRequestHeader::readFrom(bytes.data());
    EXPECT_EQ(read.token, header.token);
    EXPECT_EQ(read.payloadBytes, 0x44);
    EXPECT_EQ(read.requestId, 0x12345678u);
    EXPECT_EQ(read.command, 2u);
    EXPECT_EQ(read.result, 31u);
    EXPECT_EQ(read.outValue, 4u);
}

}  // namespace
}  // namespace kerneltest
