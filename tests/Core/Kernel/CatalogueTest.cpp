// Every message and command of the catalogue, against its field table: the layout it travels in,
// the round trip through the packager (and the factory for messages), and reading of truncated and
// corrupted copies of it.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/AgentMessages.h"
#include "Kernel/MessageFactory.h"
#include "Kernel/StatusFamilies.h"
#include "Kernel/UICommands.h"
#include "WireTokens.h"

namespace kerneltest {
namespace {

// Tells which side sends the entry. FromAgent entries are read back through the message factory;
// ToAgent commands are read by their header into a fresh object of their class.
enum class Direction { FromAgent, ToAgent };

// One row of the catalogue: a class, the header values it must pack with, and its field layout.
struct Entry {
    std::string name;
    std::uint16_t type;
    std::uint16_t version;
    int status;             // the family status, -1 outside the families
    std::string signature;  // the fields after the header, status included
    Direction direction;
    std::function<std::unique_ptr<vq::Container>()> make;
    // Gives the object's own fields distinct values; the tokens they must travel as.
    std::function<std::vector<Token>(vq::Container&)> fill;
};

// gtest calls PrintTo to show a parameter, so a failure names the entry rather than dumping the
// struct's bytes.
void PrintTo(const Entry& entry, std::ostream* out) {
    *out << entry.name;
}

// Detects whether T declares fields(Filler&). A class without one takes the false primary case,
// and its fill yields no tokens.
template <class T, class = void>
struct HasFields : std::false_type {};
template <class T>
struct HasFields<T, std::void_t<decltype(std::declval<T&>().fields(std::declval<Filler&>()))>>
    : std::true_type {};

template <class T>
Entry entry(const char* name, std::uint16_t type, std::uint16_t version, int status,
            const char* signature, Direction direction = Direction::FromAgent) {
    // Strips the blanks from the signature to see whether the class has fields of its own. For a
    // family entry the leading status field is not its own, so "b w" leaves "w", and "b" alone
    // leaves nothing.
    std::string ownFields;
    for (const char* c = signature; *c != '\0'; ++c) {
        if (*c != ' ') ownFields += *c;
    }
    if (status >= 0) ownFields.erase(0, 1);
    // The flag is captured by value when the row is built, so the lambda decides without the
    // signature whether to call fields(). An object with no own fields gives an empty token list.
    auto fill = [hasOwnFields = !ownFields.empty()](vq::Container& object) {
        Filler filler;
        if constexpr (HasFields<T>::value) {
            if (hasOwnFields) static_cast<T&>(object).fields(filler);
        }
        return filler.tokens;
    };
    return Entry{name, type, version, status, signature, direction,
                 [] { return std::make_unique<T>(); }, fill};
}

// Commands travel to the agent and never carry a family status, hence the -1.
template <class T>
Entry command(const char* name, std::uint16_t type, std::uint16_t version, const char* signature) {
    return entry<T>(name, type, version, -1, signature, Direction::ToAgent);
}

using namespace vq;

// A function-local static, built on the first call and shared by the instantiation below. Rows of
// the same type, as the family entries of types 6, 7, 8 and 14, differ only by their status.
const std::vector<Entry>& catalogue() {
    static const std::vector<Entry> entries = {
        entry<NotificationMsgStruct>("Notification", 2, 30001, -1, "b t t t d q w w d"),
        entry<AgentStartedMsgStruct>("AgentStarted", 3, 30001, -1, ""),
        entry<AgentStoppingMsgStruct>("AgentStopping", 4, 30002, -1, "q"),
        entry<RebootRequiredMsgStruct>("RebootRequired", 5, 30001, -1, ""),
        entry<TrusteeListItemAddedMsgStruct>("TrusteeListItemAdded", 6, 30004, 0,
                                             "b t t t t t b b b w"),
        entry<TrusteeEndOfListMsgStruct>("TrusteeEndOfList", 6, 30002, 1, "b w"),
        entry<TrusteeAddedMsgStruct>("TrusteeAdded", 6, 30001, 2, "b"),
        entry<RIDListItemAddedMsgStruct>("RIDListItemAdded", 7, 30004, 0,
                                         "b t t tttttt t d w d d w"),
        entry<RIDEndOfListMsgStruct>("RIDEndOfList", 7, 30002, 1, "b w"),
        entry<RIDRemoveStartedMsgStruct>("RIDRemoveStarted", 7, 30001, 3, "b"),
        entry<RIDRemovedMsgStruct>("RIDRemoved", 7, 30003, 4, "b t t tttttt t d w d d"),
        entry<RIDRestoredMsgStruct>("RIDRestored", 7, 30002, 5, "b t t t"),
        entry<RIDDetailsMsgStruct>("RIDDetails", 7, 30001, 6, "b t t"),
        entry<PIDListItemAddedMsgStruct>("PIDListItemAdded", 8, 30003, 0,
                                         "b d q t t t b b t t b b w"),
        entry<PIDEndOfListMsgStruct>("PIDEndOfList", 8, 30002, 1, "b w"),
        entry<MalwareDetectedMsgStruct>("MalwareDetected", 9, 30004, -1, "q q ttttttt d w d d"),
        entry<AgentShutdownDetectedMsgStruct>("AgentShutdownDetected", 10, 30001, -1, ""),
        entry<NumberOfAttacksChangedMsgStruct>("NumberOfAttacksChanged", 11, 30002, -1, "d w"),
        entry<ConfigDataMsgStruct>("ConfigData", 12, 30003, -1, "d d w [t t d t]"),
        entry<NumberProcessesMsgStruct>("NumberProcesses", 13, 30002, -1, "d w"),
        entry<SoftwareUpdateAvailableStruct>("SoftwareUpdateAvailable", 14, 30001, 0, "b t t t t"),
        entry<SoftwareUpdateUnavailableStruct>("SoftwareUpdateUnavailable", 14, 30001, 1, "b t"),
        entry<SoftwareUpdateErrorStruct>("SoftwareUpdateError", 14, 30002, 2, "b q"),
        entry<SoftwareUpdateDownloadedStruct>("SoftwareUpdateDownloaded", 14, 30001, 3, "b t"),
        entry<SoftwareUpdateBlockStruct>("SoftwareUpdateBlock", 14, 30001, 4, "b q f"),
        entry<SoftwareUpdateEventStruct>("SoftwareUpdateEvent", 14, 30001, 5, "b d d"),
        entry<ImageChangedMsgStruct>("ImageChanged", 15, 30003, -1, "t t t t t b b b"),
        entry<ConfigListVersionMsgStruct>("ConfigListVersion", 16, 30002, -1, "t w"),
        entry<AgentReadyMsgStruct>("AgentReady", 17, 30004, -1, "w b d t"),
        entry<ReportableEventMsgStruct>("ReportableEvent", 20, 30001, -1, "t [t t]"),
        entry<BehavioralEventGeneratedMsgStruct>("BehavioralEventGenerated", 21, 30001, -1,
                                                 "t w t d q t w t d q t q b d q t t d d r d"),
        entry<ClientRegistrationMsgStruct>("ClientRegistration", 22, 30001, -1, "w w"),
        entry<RIDConfirmationMsgStruct>("RIDConfirmation", 23, 30001, -1, "w w t w"),
        entry<TrusteeConfirmationMsgStruct>("TrusteeConfirmation", 24, 30001, -1,
                                            "w w t b t b t b w"),
        entry<ProcessConfirmationMsgStruct>("ProcessConfirmation", 25, 30001, -1, "w w d t w"),
        entry<RIDListUpdateMsgStruct>("RIDListUpdate", 26, 30001, -1, ""),
        entry<TrusteeListUpdateMsgStruct>("TrusteeListUpdate", 27, 30001, -1, ""),
        entry<ProcessListUpdateMsgStruct>("ProcessListUpdate", 28, 30001, -1, ""),
        entry<RebootStillNeededMsgStruct>("RebootStillNeeded", 29, 30001, -1, ""),
        entry<GetFunctionalityValueMsgStruct>("GetFunctionalityValue", 40, 30002, -1, "d t w"),
        entry<GetCharacteristicStateMsgStruct>("GetCharacteristicState", 41, 30001, -1,
                                               "d t b b b w"),

        command<ShutdownXCmdMsgStruct>("Shutdown", 1, 30001, "q t"),
        command<UIRebootXCmdMsgStruct>("UIReboot", 0x401, 30001, ""),
        command<UIRequestInfoXCmdMsgStruct>("UIRequestInfo", 0x402, 30002, "b w"),
        command<UIProcessTrusteeXCmdMsgStruct>("UIProcessTrustee", 0x403, 30003,
                                               "b b b b t t b t b w"),
        command<UIProcessRidXCmdMsgStruct>("UIProcessRid", 0x404, 30002, "b b t w"),
        command<UIProcessProcessXCmdMsgStruct>("UIProcessProcess", 0x405, 30003, "b d q b t b w"),
        command<UIProcessDetectedNodeXCmdMsgStruct>("UIProcessDetectedNode", 0x406, 30001, "b q b"),
        command<UIAutoremoveStatusXCmdMsgStruct>("UIAutoremoveStatus", 0x409, 30001, "b b b"),
        command<UIRebootLaterXCmdMsgStruct>("UIRebootLater", 0x40C, 30001, ""),
        command<UICheckForUpdateXCmdMsgStruct>("UICheckForUpdate", 0x40D, 30001, ""),
        command<UIDownloadUpdateXCmdMsgStruct>("UIDownloadUpdate", 0x40E, 30001, ""),
        command<UIStatusXCmdMsgStruct>("UIStatus", 0x410, 30004, "b w t d t t"),
        command<UIProcessNotificationXCmdMsgStruct>("UIProcessNotification", 0x412, 30001, "t d"),
        command<UISubmitCustomerFolderXCmdMsgStruct>("UISubmitCustomerFolder", 0x413, 30002,
                                                     "t t t"),
        command<UICancelUpdateXCmdMsgStruct>("UICancelUpdate", 0x415, 30001, ""),
    };
    return entries;
}

// A nonzero sender id that every packed object carries. It is checked after decoding and again
// after the round trip.
constexpr std::uint16_t kSender = 0xBEEF;

class CatalogueTest : public ::testing::TestWithParam<Entry> {
protected:
    // A filled object of the entry's class, packed; `expected` gets the tokens of its fields.
    Bytes packFilled(std::vector<Token>* expected = nullptr) {
        // The object stays in object_ so the tests can compare the received object with it after
        // packing.
        object_ = GetParam().make();
        std::vector<Token> tokens = GetParam().fill(*object_);
        // fill gives only the object's own fields, so a family entry's status token, of the
        // signature's leading 'b' kind, is put first. The list then matches what decode reads
        // after the header.
        if (GetParam().status >= 0) {
            const auto status = static_cast<std::uint64_t>(GetParam().status);
            tokens.insert(tokens.begin(), Token{'b', status});
        }
        if (expected != nullptr) *expected = tokens;
        // Set after filling, so the header packs the known sender id.
        object_->setSenderId(kSender);
        return packed(*object_);
    }

    // Reads the bytes as the receiving side does: agent messages through the factory; commands,
    // as the agent would, by their header into a fresh object of their class. Null when refused.
    std::unique_ptr<Container> receive(const Bytes& bytes) {
        // The exact buffer length is passed, so a reader must stop at the buffer's end; the prefix
        // and corruption tests rely on this.
        const auto length = static_cast<std::uint32_t>(bytes.size());
        if (GetParam().direction == Direction::FromAgent) {
            return createMessage(bytes.data(), length);
        }
        // A bare Container reads only the header, to learn the type and version before the
        // command's class is chosen.
        Container header;
        // A header that cannot be read, or that names another type, refuses the bytes before any
        // class-specific reading.
        if (header.unpackFrom(bytes.data(), length, true, 0) == 0 ||
            header.getType() != GetParam().type) {
            return nullptr;
        }
        std::unique_ptr<Container> command = GetParam().make();
        // The body is read at the version the header gives, not at the entry's version, and a zero
        // result means it was refused.
        if (command->deserialize(bytes.data(), length, header.getVersion()) == 0) {
            return nullptr;
        }
        return command;
    }

    std::unique_ptr<Container> object_;
};

TEST_P(CatalogueTest, PacksInTheLayoutOfItsTable) {
    std::vector<Token> expected;
    const Bytes bytes = packFilled(&expected);

    // decode walks the bytes by the entry's signature, which for family entries includes the
    // status field, and yields the header values and the field tokens.
    const Decoded decoded = decode(bytes, GetParam().signature);
    ASSERT_TRUE(decoded.complete);
    // All bytes consumed means the packed object holds nothing beyond what its table lists.
    EXPECT_EQ(decoded.consumed, bytes.size());
    EXPECT_EQ(decoded.version, GetParam().version);
    EXPECT_EQ(decoded.senderId, kSender);
    EXPECT_EQ(decoded.type, GetParam().type);
    EXPECT_EQ(decoded.fields, expected);
    // Every catalogue class prints only its type in decimal; UIReboot (0x401), for example, gives
    // L"type=1025".
    EXPECT_EQ(object_->toString(), L"type=" + std::to_wstring(GetParam().type));
}

TEST_P(CatalogueTest, ComesBackAsItsClassWithEveryField) {
    const Bytes bytes = packFilled();

    const std::unique_ptr<Container> received = receive(bytes);
    ASSERT_NE(received, nullptr);
    const Container& receivedObject = *received;
    const Container& sentObject = *object_;
    // typeid applied to references of polymorphic objects compares their dynamic classes. The
    // receiving side must therefore pick the exact class, not just some class of that type.
    EXPECT_EQ(typeid(receivedObject), typeid(sentObject));
    EXPECT_EQ(received->getSenderId(), kSender);
    // Packing the received object again must give the very same bytes, which checks every field
    // and the header together.
    EXPECT_EQ(packed(*received), bytes);
}

TEST_P(CatalogueTest, EveryShorterPrefixIsRefused) {
    const Bytes bytes = packFilled();
    // Every length from zero up to one below the full size must be refused, including prefixes
    // that end exactly between two fields.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        // An exact copy, so that a read past its end is caught by the address sanitizer.
        const Bytes prefix(bytes.begin(), bytes.begin() + length);
        EXPECT_EQ(receive(prefix), nullptr) << "prefix of " << length << " bytes";
    }
}

TEST_P(CatalogueTest, CorruptedBytesAreReadWithinTheirBounds) {
    const Bytes bytes = packFilled();
    int refused = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Each byte is flipped three ways (lowest bit, highest bit, all bits), giving values both
        // near to and far from its own.
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes corrupted = bytes;
            corrupted[at] ^= flip;
            const std::unique_ptr<Container> received = receive(corrupted);
            if (received == nullptr) {
                ++refused;
                continue;
            }
            // What was read came from the received bytes: packed again it takes no more of them.
            // (Only the ready message fills fields an older layout lacks with defaults.)
            if (dynamic_cast<AgentReadyMsgStruct*>(received.get()) == nullptr) {
                EXPECT_LE(packed(*received).size(), corrupted.size()) << "byte " << at;
            }
        }
    }
    // A corrupted type, at least, is refused.
    EXPECT_GE(refused, 1);
}

// TEST_P makes each row its own test, named by the row's name through this lambda. gtest needs
// these names to be unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueTest, ::testing::ValuesIn(catalogue()),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace kerneltest
