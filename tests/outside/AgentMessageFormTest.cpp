// The JSON form in which scripts, rules and scenario files write the agent's messages: each class of
// the catalogue is built from its fields in wire order, and the tray's message factory reads it back.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Kernel/AgentMessages.h"
#include "Kernel/MessageFactory.h"
#include "Kernel/StatusFamilies.h"
#include "agent/MessageEncoder.h"

namespace {

using nlohmann::json;

// Encodes the form and parses the bytes back through createMessage. An encoding failure fails the
// test with the encoder's reason, and empty output gives null instead of parsing nothing.
std::unique_ptr<vq::Container> built(const json& form) {
    std::vector<std::uint8_t> bytes;
    std::string problem;
    EXPECT_TRUE(agent::encodeMessage(form, bytes, problem)) << form.dump() << ": " << problem;
    return bytes.empty() ? nullptr : vq::createMessage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// On a class match, ownership moves from the base pointer to a typed unique_ptr through release,
// so the object is deleted once. On a mismatch, the base pointer still owns the object, frees it,
// and null is returned.
template <class Message>
std::unique_ptr<Message> builtAs(const json& form) {
    std::unique_ptr<vq::Container> message = built(form);
    auto* typed = dynamic_cast<Message*>(message.get());
    EXPECT_NE(typed, nullptr) << form.dump();
    if (typed == nullptr) return nullptr;
    message.release();
    return std::unique_ptr<Message>(typed);
}

TEST(AgentMessageFormTest, EveryMessageTypeTheTrayDispatchesIsBuiltAndReadBackWhole) {
    std::set<std::uint16_t> types;
    for (const std::string& name : agent::messageClassNames()) {
        std::vector<std::uint8_t> bytes;
        std::string problem;
        // Only the class name is given, so every field keeps its default.
        ASSERT_TRUE(agent::encodeMessage({{"message", name}}, bytes, problem)) << name << ": " << problem;
        std::unique_ptr<vq::Container> read = vq::createMessage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        ASSERT_NE(read, nullptr) << name;
        const std::uint32_t length = read->pack();
        // pack() writes the parsed message out again, and the result must equal the encoded bytes
        // byte for byte.
        EXPECT_EQ(std::vector<std::uint8_t>(read->getBuffer(), read->getBuffer() + length), bytes) << name;
        // The 16-bit value at bytes 4 and 5, low byte first.
        types.insert(static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8));
    }
    // 41 names map onto the 28 values of the set below, so several classes share one value.
    EXPECT_EQ(agent::messageClassNames().size(), 41u) << "every class of the catalogue, each family member too";
    const std::set<std::uint16_t> catalogue = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                               17, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 40, 41};
    EXPECT_EQ(types, catalogue);
}

TEST(AgentMessageFormTest, FieldsAreTakenInWireOrderAndThoseLeftOutKeepTheirDefaults) {
    // Array position picks the field: the tenth entry lands on number1. number2 is not given and
    // stays 0.
    auto detection = builtAs<vq::MalwareDetectedMsgStruct>(json::parse(R"({"message": "MalwareDetectedMsgStruct",
        "fields": [7, 8, "C:\\TEMP\\DROPPER.EXE", "0101", "Trojan.Agent", "Trojan", "", "C:\\TEMP\\HOST.EXE", "x", 3]})"));
    ASSERT_NE(detection, nullptr);
    EXPECT_EQ(detection->nodeId, 7u);
    EXPECT_EQ(detection->secondId, 8u);
    EXPECT_EQ(detection->text1, L"C:\\TEMP\\DROPPER.EXE");
    EXPECT_EQ(detection->text3, L"Trojan.Agent");
    EXPECT_EQ(detection->text5, L"");
    EXPECT_EQ(detection->text6, L"C:\\TEMP\\HOST.EXE");
    EXPECT_EQ(detection->number1, 3u);
    EXPECT_EQ(detection->number2, 0u);

    auto ready = builtAs<vq::AgentReadyMsgStruct>({{"message", "AgentReadyMsgStruct"}});
    ASSERT_NE(ready, nullptr);
    // Leaving out the fields keeps the class's own default of 13, not zero.
    EXPECT_EQ(ready->number1, 13u) << "the class's own default";
}

TEST(AgentMessageFormTest, AFamilyMembersStatusComesFromItsClass) {
    std::vector<std::uint8_t> bytes;
    std::string problem;
    ASSERT_TRUE(agent::encodeMessage({{"message", "TrusteeAddedMsgStruct"}}, bytes, problem)) << problem;
    // With no fields, the message is 7 bytes, and its last byte is the status that the class
    // itself fixes.
    EXPECT_EQ(bytes.size(), 7u);
    EXPECT_EQ(bytes[6], 2u);

    auto removed = builtAs<vq::RIDRemovedMsgStruct>(json::parse(
        R"({"message": "RIDRemovedMsgStruct", "fields": ["Q-7", "2026-12-01T09:15:00Z", "C:\\TEMP"]})"));
    ASSERT_NE(removed, nullptr);
    // The status comes from the class and not from the fields, which fill rid, the second text and
    // text3 in order.
    EXPECT_EQ(removed->status, vq::RIDStatus::Removed);
    EXPECT_EQ(removed->rid, L"Q-7");
    EXPECT_EQ(removed->text3, L"C:\\TEMP");
}

TEST(AgentMessageFormTest, ListsTakeOneArrayPerElementAndADataBlockTakesHex) {
    auto config = builtAs<vq::ConfigDataMsgStruct>(json::parse(R"({"message": "ConfigDataMsgStruct",
        "fields": [12, 2, 0, [["Writes to system folders", "d1", 1, "e1"], ["Hides its window", "d2", 0, "e2"]]]})"));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->behaviourCount, 12u);
    ASSERT_EQ(config->elements.size(), 2u);
    EXPECT_EQ(config->elements[1].text1, L"Hides its window");
    EXPECT_EQ(config->elements[0].number1, 1u);

    auto event = builtAs<vq::ReportableEventMsgStruct>(json::parse(R"({"message": "ReportableEventMsgStruct",
        "fields": ["ThreatBlocked", [["file", "a.exe"], ["user", "alice"]]]})"));
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->elements.size(), 2u);
    EXPECT_EQ(event->elements[1].value, L"alice");

    auto generated = builtAs<vq::BehavioralEventGeneratedMsgStruct>(json::parse(R"({"message":
        "BehavioralEventGeneratedMsgStruct", "fields": ["", 0, "", 0, 0, "", 0, "", 0, 0, "", 0, 0, 0, 0, "", "",
        1, 3, "0a0b0c", 9]})"));
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(generated->data, (std::vector<std::uint8_t>{0x0a, 0x0b, 0x0c}));
    EXPECT_EQ(generated->number10, 9u);
}

TEST(AgentMessageFormTest, AFormThatCannotBeBuiltIsRefusedWithTheReason) {
    const struct {
        const char* form;
        std::string reason;
    } cases[] = {
        {R"([])", "a message wanted"},
        {R"({"message": "NoSuchMsgStruct"})", "no message class \"NoSuchMsgStruct\""},
        {R"({"message": 9})", "no message class 9"},
        {R"({"message": "ClientRegistrationMsgStruct", "fields": "1, 2"})", "must be an array"},
        {R"({"message": "ClientRegistrationMsgStruct", "fields": [70000]})", "field 1: a number from 0 to 65535 wanted"},
        {R"({"message": "ClientRegistrationMsgStruct", "fields": [-1]})", "field 1: a number from 0 to 65535"},
        {R"({"message": "ClientRegistrationMsgStruct", "fields": [1, 2, 3]})", "3 fields given where there are 2"},
        {R"({"message": "ConfigListVersionMsgStruct", "fields": [5]})", "field 1: a text wanted"},
        {R"({"message": "SoftwareUpdateBlockStruct", "fields": [1, "fast"]})", "field 2: a number wanted"},
        {R"({"message": "ReportableEventMsgStruct", "fields": ["E", ["name"]]})", "element 0: an array of fields wanted"},
        {R"({"message": "ReportableEventMsgStruct", "fields": ["E", [["name", 3]]]})", "element 0, field 2: a text"},
        {R"({"message": "BehavioralEventGeneratedMsgStruct",
             "fields": ["", 0, "", 0, 0, "", 0, "", 0, 0, "", 0, 0, 0, 0, "", "", 1, 4, "0a0b"]})",
         "a data block of 4 bytes wanted"},
        {R"({"hex": "31x5"})", "hex bytes wanted"},
    };
    for (const auto& each : cases) {
        std::vector<std::uint8_t> bytes;
        std::string problem;
        EXPECT_FALSE(agent::encodeMessage(json::parse(each.form), bytes, problem)) << each.form;
        // The reason only has to contain the phrase, so "a number from 0 to 65535" matches both
        // 70000 and -1. Fields are counted from 1 and elements from 0.
        EXPECT_NE(problem.find(each.reason), std::string::npos) << each.form << " gave: " << problem;
    }
}

}  // namespace
