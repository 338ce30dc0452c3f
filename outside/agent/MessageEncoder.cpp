/*
 * Turns a JSON message form into packed message bytes. encodeMessage either decodes a "hex" text
 * directly or looks the class name up in a table built once. That table's builder
 * default-constructs the message, lets a FieldFiller assign the JSON array's entries to the fields
 * in the order fields() visits them, and packs it. FieldFiller recurses into a fresh filler per
 * list element, and all fillers write to one shared problem string, so the first failure anywhere
 * stops further filling and becomes the reported problem.
 */
#include "agent/MessageEncoder.h"

#include <functional>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>

#include "Kernel/AgentMessages.h"
#include "Kernel/StatusFamilies.h"
#include "agent/CommandDecoder.h"
#include "os/Text.h"

namespace agent {

namespace {

using nlohmann::json;

// A callable that takes anything and does nothing; it only tests whether a class's fields()
// accepts a visitor.
struct AnyField {
    template <class T>
    void operator()(T&&) const {}
};

// Messages without fields after their header have no field list.
template <class T, class = void>
struct HasFieldList : std::false_type {};
// Chosen when record.fields(AnyField{}) is a valid expression; otherwise the primary template's
// false applies.
template <class T>
struct HasFieldList<T, std::void_t<decltype(std::declval<T&>().fields(AnyField{}))>> : std::true_type {};

template <class T, class = void>
struct HasStatus : std::false_type {};
template <class T>
struct HasStatus<T, std::void_t<decltype(std::declval<T&>().status)>> : std::true_type {};

// Walks one container's fields, taking each from the next entry of a JSON array.
class FieldFiller {
public:
    // problem is shared with the caller and with any nested fillers, and where prefixes every
    // problem text.
    FieldFiller(const json& values, std::string& problem, const std::string& where)
        : values_(values), problem_(problem), where_(where) {}

    template <class Record>
    void fill(Record& record) {
        if constexpr (HasFieldList<Record>::value) {
            // fields() calls this once per field in wire order; each call consumes one JSON entry
            // through take, whose overload is picked by the field's type.
            record.fields([&](auto&& field) {
                // The status member is recognised by address, not by value, and is skipped before
                // take runs, so it consumes no JSON entry and the script's array lines up with the
                // remaining fields.
                if constexpr (HasStatus<Record>::value) {
                    // The family member's status byte is its class's, not the script's.
                    if (static_cast<const void*>(&field) == static_cast<const void*>(&record.status)) return;
                }
                take(field);
            });
        }
        // Too many values is an error, too few is not, since unfilled fields keep their defaults.
        // Example: a class with 3 fields given 5 entries leaves next_ at 3 and fails with "5
        // fields given where there are 3"; a class without a field list fails on any entry.
        if (problem_.empty() && next_ < values_.size())
            fail(std::to_string(values_.size()) + " fields given where there are " + std::to_string(next_));
    }

private:
    template <class T>
    std::enable_if_t<std::is_integral_v<T>> take(T& field) {
        const json* value = nextValue();
        if (value == nullptr) return;
        if (!value->is_number_unsigned() || value->get<std::uint64_t>() > std::numeric_limits<T>::max()) {
            fail("a number from 0 to " + std::to_string(std::numeric_limits<T>::max()) + " wanted");
            return;
        }
        field = static_cast<T>(value->get<std::uint64_t>());
    }

    void take(double& field) {
        const json* value = nextValue();
        if (value == nullptr) return;
        // Any JSON number is accepted here, integer or not.
        if (!value->is_number()) return fail("a number wanted");
        field = value->get<double>();
    }

    void take(std::wstring& field) {
        const json* value = nextValue();
        if (value == nullptr) return;
        if (!value->is_string()) return fail("a text wanted");
        field = os::utf8ToWide(value->get<std::string>());
    }

    void take(vq::RawField field) {
        const json* value = nextValue();
        if (value == nullptr) return;
        std::vector<std::uint8_t> bytes;
        // The hex text must decode, and its byte count must equal field.length as it stands when
        // this field is reached.
        if (!value->is_string() || !fromHex(value->get<std::string>(), bytes)) return fail("hex bytes wanted");
        if (bytes.size() != field.length)
            return fail("a data block of " + std::to_string(field.length) +
                        " bytes wanted (the data length, when the data flag is set)");
        field.bytes = std::move(bytes);
    }

    template <class Element>
    void take(std::vector<Element>& list) {
        const json* value = nextValue();
        if (value == nullptr) return;
        if (!value->is_array()) return fail("a list wanted, one array of fields per element");
        // Elements are filled in order, and the loop stops at the first problem, since every
        // nested filler writes the same problem string.
        for (std::size_t i = 0; i < value->size() && problem_.empty(); ++i) {
            const json& element = (*value)[i];
            if (!element.is_array()) return fail("element " + std::to_string(i) + ": an array of fields wanted");
            Element record;
            // Each element gets its own filler, so its field count restarts at 0, and its problems
            // read like "Name, element 1, field 2: a text wanted".
            FieldFiller(element, problem_, where_ + ", element " + std::to_string(i)).fill(record);
            list.push_back(std::move(record));
        }
    }

    // The value of the field about to be filled; null when the script left it out.
    const json* nextValue() {
        // next_ advances even when no value is returned, so it always counts the fields visited;
        // once a problem is set, every later field gets null and keeps its current value.
        const std::size_t at = next_++;
        return problem_.empty() && at < values_.size() ? &values_[at] : nullptr;
    }

    void fail(const std::string& text) {
        // Only the first problem is kept. next_ has already moved past the failing field, so the
        // reported number is 1-based: a bad first entry reads "field 1".
        if (problem_.empty()) problem_ = where_ + ", field " + std::to_string(next_) + ": " + text;
    }

    const json& values_;
    std::string& problem_;
    const std::string where_;
    std::size_t next_ = 0;
};

using Builder = std::function<bool(const json& fields, std::vector<std::uint8_t>& bytes, std::string& problem)>;

template <class Message>
Builder builderOf(const char* name) {
    // name is captured as a pointer; each call site passes a string literal, which lives for the
    // whole program.
    return [name](const json& fields, std::vector<std::uint8_t>& bytes, std::string& problem) {
        Message message;
        // The message starts from its default construction, so fields the script leaves out keep
        // those values.
        FieldFiller(fields, problem, name).fill(message);
        if (!problem.empty()) return false;
        const std::uint32_t length = message.pack();
        if (length == 0) {
            problem = std::string(name) + ": cannot be packed";
            return false;
        }
        bytes.assign(message.getBuffer(), message.getBuffer() + length);
        return true;
    };
}

const std::map<std::string, Builder>& builders() {
    using namespace vq;
    // Built once on first use. As a std::map it is sorted by name, and that is the order
    // messageClassNames returns.
    static const std::map<std::string, Builder> table = {
        {"NotificationMsgStruct", builderOf<NotificationMsgStruct>("NotificationMsgStruct")},
        {"AgentStartedMsgStruct", builderOf<AgentStartedMsgStruct>("AgentStartedMsgStruct")},
        {"AgentStoppingMsgStruct", builderOf<AgentStoppingMsgStruct>("AgentStoppingMsgStruct")},
        {"RebootRequiredMsgStruct", builderOf<RebootRequiredMsgStruct>("RebootRequiredMsgStruct")},
        {"TrusteeListItemAddedMsgStruct", builderOf<TrusteeListItemAddedMsgStruct>("TrusteeListItemAddedMsgStruct")},
        {"TrusteeEndOfListMsgStruct", builderOf<TrusteeEndOfListMsgStruct>("TrusteeEndOfListMsgStruct")},
        {"TrusteeAddedMsgStruct", builderOf<TrusteeAddedMsgStruct>("TrusteeAddedMsgStruct")},
        {"RIDListItemAddedMsgStruct", builderOf<RIDListItemAddedMsgStruct>("RIDListItemAddedMsgStruct")},
        {"RIDEndOfListMsgStruct", builderOf<RIDEndOfListMsgStruct>("RIDEndOfListMsgStruct")},
        {"RIDRemoveStartedMsgStruct", builderOf<RIDRemoveStartedMsgStruct>("RIDRemoveStartedMsgStruct")},
        {"RIDRemovedMsgStruct", builderOf<RIDRemovedMsgStruct>("RIDRemovedMsgStruct")},
        {"RIDRestoredMsgStruct", builderOf<RIDRestoredMsgStruct>("RIDRestoredMsgStruct")},
        {"RIDDetailsMsgStruct", builderOf<RIDDetailsMsgStruct>("RIDDetailsMsgStruct")},
        {"PIDListItemAddedMsgStruct", builderOf<PIDListItemAddedMsgStruct>("PIDListItemAddedMsgStruct")},
        {"PIDEndOfListMsgStruct", builderOf<PIDEndOfListMsgStruct>("PIDEndOfListMsgStruct")},
        {"MalwareDetectedMsgStruct", builderOf<MalwareDetectedMsgStruct>("MalwareDetectedMsgStruct")},
        {"AgentShutdownDetectedMsgStruct", builderOf<AgentShutdownDetectedMsgStruct>("AgentShutdownDetectedMsgStruct")},
        {"NumberOfAttacksChangedMsgStruct",
         builderOf<NumberOfAttacksChangedMsgStruct>("NumberOfAttacksChangedMsgStruct")},
        {"ConfigDataMsgStruct", builderOf<ConfigDataMsgStruct>("ConfigDataMsgStruct")},
        {"NumberProcessesMsgStruct", builderOf<NumberProcessesMsgStruct>("NumberProcessesMsgStruct")},
        {"SoftwareUpdateAvailableStruct", builderOf<SoftwareUpdateAvailableStruct>("SoftwareUpdateAvailableStruct")},
        {"SoftwareUpdateUnavailableStruct",
         builderOf<SoftwareUpdateUnavailableStruct>("SoftwareUpdateUnavailableStruct")},
        {"SoftwareUpdateErrorStruct", builderOf<SoftwareUpdateErrorStruct>("SoftwareUpdateErrorStruct")},
        {"SoftwareUpdateDownloadedStruct", builderOf<SoftwareUpdateDownloadedStruct>("SoftwareUpdateDownloadedStruct")},
        {"SoftwareUpdateBlockStruct", builderOf<SoftwareUpdateBlockStruct>("SoftwareUpdateBlockStruct")},
        {"SoftwareUpdateEventStruct", builderOf<SoftwareUpdateEventStruct>("SoftwareUpdateEventStruct")},
        {"ImageChangedMsgStruct", builderOf<ImageChangedMsgStruct>("ImageChangedMsgStruct")},
        {"ConfigListVersionMsgStruct", builderOf<ConfigListVersionMsgStruct>("ConfigListVersionMsgStruct")},
        {"AgentReadyMsgStruct", builderOf<AgentReadyMsgStruct>("AgentReadyMsgStruct")},
        {"ReportableEventMsgStruct", builderOf<ReportableEventMsgStruct>("ReportableEventMsgStruct")},
        {"BehavioralEventGeneratedMsgStruct",
         builderOf<BehavioralEventGeneratedMsgStruct>("BehavioralEventGeneratedMsgStruct")},
        {"ClientRegistrationMsgStruct", builderOf<ClientRegistrationMsgStruct>("ClientRegistrationMsgStruct")},
        {"RIDConfirmationMsgStruct", builderOf<RIDConfirmationMsgStruct>("RIDConfirmationMsgStruct")},
        {"TrusteeConfirmationMsgStruct", builderOf<TrusteeConfirmationMsgStruct>("TrusteeConfirmationMsgStruct")},
        {"ProcessConfirmationMsgStruct", builderOf<ProcessConfirmationMsgStruct>("ProcessConfirmationMsgStruct")},
        {"RIDListUpdateMsgStruct", builderOf<RIDListUpdateMsgStruct>("RIDListUpdateMsgStruct")},
        {"TrusteeListUpdateMsgStruct", builderOf<TrusteeListUpdateMsgStruct>("TrusteeListUpdateMsgStruct")},
        {"ProcessListUpdateMsgStruct", builderOf<ProcessListUpdateMsgStruct>("ProcessListUpdateMsgStruct")},
        {"RebootStillNeededMsgStruct", builderOf<RebootStillNeededMsgStruct>("RebootStillNeededMsgStruct")},
        {"GetFunctionalityValueMsgStruct", builderOf<GetFunctionalityValueMsgStruct>("GetFunctionalityValueMsgStruct")},
        {"GetCharacteristicStateMsgStruct",
         builderOf<GetCharacteristicStateMsgStruct>("GetCharacteristicStateMsgStruct")},
    };
    return table;
}

}  // namespace

bool encodeMessage(const json& form, std::vector<std::uint8_t>& bytes, std::string& problem) {
    problem.clear();
    if (!form.is_object()) {
        problem = "a message wanted: {\"message\", \"fields\"} or {\"hex\"}";
        return false;
    }
    // A hex form wins over any message and fields keys in the same object, and its decoded bytes
    // are returned without being checked against any class.
    if (form.contains("hex")) {
        if (form["hex"].is_string() && fromHex(form["hex"].get<std::string>(), bytes)) return true;
        problem = "hex bytes wanted";
        return false;
    }
    // A missing or non-string name falls through to the not-found error; a missing name is dumped
    // as null, giving "no message class null".
    const json name = form.value("message", json());
    const auto builder = name.is_string() ? builders().find(name.get<std::string>()) : builders().end();
    if (builder == builders().end()) {
        problem = "no message class " + name.dump();
        return false;
    }
    // A missing fields key means an empty array, so every field keeps its default.
    const json fields = form.value("fields", json::array());
    if (!fields.is_array()) {
        problem = name.get<std::string>() + ": \"fields\" must be an array";
        return false;
    }
    return builder->second(fields, bytes, problem);
}

std::vector<std::string> messageClassNames() {
    std::vector<std::string> names;
    for (const auto& entry : builders()) names.push_back(entry.first);
    return names;
}

}  // namespace agent
