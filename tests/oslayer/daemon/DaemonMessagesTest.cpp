// The daemon's requests as bytes: what a client writes for a request struct, written out by hand
// from the field kinds, and what the daemon reads back from those bytes, or refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "protocol/DaemonRequests.h"
#include "protocol/RegistryRequests.h"
#include "protocol/ServiceRequests.h"

namespace {

using namespace os::protocol;

// Each int becomes one byte by truncation to char, so the expected bodies below are written byte
// for byte.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out += static_cast<char>(value);
    return out;
}

// The kind takes two bytes and numbers go little-endian, so 0x20219 becomes 0x19, 0x02, 0x02,
// 0x00; a text is a four-byte byte count followed by UTF-16LE units, so L"Ab" is 4, then 'A', 0,
// 'b', 0.
TEST(DaemonMessages, ARequestIsItsKindThenItsFieldsInOrder) {
    RegOpenKeyRequest open{{0x80000002, 0, 0}, L"Ab", 0x20219};
    EXPECT_EQ(requestMessage(open).body(),
              bytes({0x01, 0x01,                                      // kind RegOpenKey
                     0x02, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0,  // root, key number
                     0, 0, 0, 0,                                      // rights
                     4, 0, 0, 0, 'A', 0, 'b', 0,                      // subkey: count, UTF-16LE
                     0x19, 0x02, 0x02, 0x00}));                       // desired access

    // An empty text is just a zero count, the bool takes one byte, and the list of two texts is an
    // element count of 2 followed by each text.
    NewService service{L"S", L"", 1, 0x10, 3, 1, L"p", L"", true, {L"x", L"y"}, L""};
    ScCreateServiceRequest create{0x0102030405060708, service};
    EXPECT_EQ(requestMessage(create).body(),
              bytes({0x02, 0x02,                    // kind ScCreateService
                     8, 7, 6, 5, 4, 3, 2, 1,        // manager handle
                     2, 0, 0, 0, 'S', 0, 0, 0, 0, 0,  // name, display name
                     1, 0, 0, 0, 0x10, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0,
                     2, 0, 0, 0, 'p', 0, 0, 0, 0, 0,  // image path, load-order group
                     1,                               // tag wanted
                     2, 0, 0, 0, 2, 0, 0, 0, 'x', 0, 2, 0, 0, 0, 'y', 0,
                     0, 0, 0, 0}));                   // account
}

// The kind is read first as a u16, leaving readWhole to decode the rest; the negative key id -7
// and the raw value bytes come back unchanged.
TEST(DaemonMessages, TheDaemonReadsBackWhatTheClientWrote) {
    RegSetValueRequest set{{0, -7, 0x20006}, L"name", {4, std::string("\x2a\0\0\0", 4)}};
    MessageReader in(requestMessage(set).body());
    EXPECT_EQ(in.u16(), static_cast<std::uint16_t>(RequestKind::RegSetValue));
    const RegSetValueRequest read = readWhole<RegSetValueRequest>(in);
    EXPECT_EQ(read.key.predefinedRoot, 0u);
    EXPECT_EQ(read.key.id, -7);
    EXPECT_EQ(read.key.grantedRights, 0x20006u);
    EXPECT_EQ(read.name, L"name");
    EXPECT_EQ(read.value.type, 4u);
    EXPECT_EQ(read.value.data, std::string("\x2a\0\0\0", 4));

    // The order takes a single byte (0 here) and the control four bytes, as the expected body 0,
    // 1, 0, 0, 0 shows.
    ScNextControlRequest::Reply next{DispatcherOrder::Control, 1};
    MessageWriter out;
    out(next);
    EXPECT_EQ(out.body(), bytes({0, 1, 0, 0, 0}));
    MessageReader back(out.body());
    const auto reread = readWhole<ScNextControlRequest::Reply>(back);
    EXPECT_EQ(reread.order, DispatcherOrder::Control);
    EXPECT_EQ(reread.control, 1u);
}

// Decodes one message and discards it; only whether readWhole throws matters.
template <class Message>
void read(const std::string& body) {
    MessageReader in(body);
    readWhole<Message>(in);
}

TEST(DaemonMessages, ABodyThatDoesNotHoldExactlyTheFieldsIsRefused) {
    // Eight zero bytes fill the eight-byte field that leads both service requests.
    const std::string service(8, '\0');
    struct Case {
        const char* what;
        std::function<void()> read;
    } cases[] = {
        {"a field cut short", [] { read<HelloRequest::Reply>(bytes({2, 0, 0, 0, 9, 0})); }},
        {"a field left over", [] { read<HelloRequest::Reply>(bytes({2, 0, 0, 0, 9, 0, 0, 0, 0})); }},
        {"a text of an odd byte count", [&] { read<ScSetDescriptionRequest>(service + bytes({1, 0, 0, 0, 'x'})); }},
        {"a text count past the end",
         [&] { read<ScSetDescriptionRequest>(service + bytes({0xff, 0xff, 0xff, 0x7f, 'x', 0})); }},
        {"a list count past the end", [&] { read<ScStartServiceRequest>(service + bytes({5, 0, 0, 0})); }},
    };
    for (const Case& c : cases) EXPECT_THROW(c.read(), ProtocolError) << c.what;
    // The same reply passes with exactly eight bytes, and a list of one text counted as 2 bytes
    // fills its body exactly.
    EXPECT_NO_THROW(read<HelloRequest::Reply>(bytes({2, 0, 0, 0, 9, 0, 0, 0})));
    EXPECT_NO_THROW(read<ScStartServiceRequest>(service + bytes({1, 0, 0, 0, 2, 0, 0, 0, 'a', 0})));
}

// Status 0 carries fields; for ScQueryStatus a non-zero status such as 6 does not, while
// ScControlService carries them even with 1052.
TEST(DaemonMessages, OnlyASuccessCarriesReplyFieldsUnlessTheRequestAnswersWithEveryStatus) {
    EXPECT_TRUE(replyCarriesFields<ScQueryStatusRequest>(0));
    EXPECT_FALSE(replyCarriesFields<ScQueryStatusRequest>(6));
    EXPECT_TRUE(replyCarriesFields<ScControlServiceRequest>(1052));
}

}  // namespace
