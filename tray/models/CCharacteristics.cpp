/*
 * Holds the agent's characteristics catalogue, drives the requests for it, and builds page markup
 * from it. Fill builds a new vector outside the lock and swaps it in under the exclusive hold.
 * RequestFromAgent, ResetRequest and OnTimerTick share the atomic counters tries_ and ticks_ and
 * the flags requested_ and received_. The getters all go through entryAt, which checks the index
 * and logs a bad one. The markup builders are made from the getters, and BuildTableHtml alone
 * takes the shared hold.
 */
#include "models/CCharacteristics.h"

#include "foundation/AgentMarkup.h"
#include "foundation/HtmlMarkup.h"
#include "foundation/TrayLog.h"

namespace tray {

namespace {

constexpr std::uint32_t REQUEST_FAILED_LINE = 194;

}  // namespace

CCharacteristics::CCharacteristics(AgentRequests& agent, std::uint32_t lockTimeoutMs)
    : agent_(agent), lock_(lockTimeoutMs) {}

bool CCharacteristics::Fill(const vq::ConfigDataMsgStruct& message) {
    const std::uint32_t count = message.characteristicCount;
    // A bad count returns before the lock is touched, so the current catalogue and received_ stay
    // as they were.
    if (count == 0 || count > MAX_COUNT) return false;
    // Building the vector before taking the lock keeps the exclusive hold short. Entries past the
    // end of message.elements keep empty texts and level 0.
    std::vector<Entry> catalogue(count);
    const std::size_t given = std::min<std::size_t>(count, message.elements.size());
    for (std::size_t i = 0; i < given; ++i) {
        const vq::CharacteristicDescriptionStruct& element = message.elements[i];
        catalogue[i] = Entry{element.text1, element.text2, element.text3, static_cast<int>(element.number1)};
    }
    ExclusiveHold hold(lock_);
    if (!hold) return false;
    // After the swap the old catalogue sits in `catalogue`, which was declared before the hold, so
    // it is destroyed after the hold ends.
    entries_.swap(catalogue);
    received_ = true;
    return true;
}

void CCharacteristics::RequestFromAgent() {
    // tries_ counts only successful sends. After seven of them the ticks go on, but nothing is
    // sent until ResetRequest.
    if (agent_.GetRegistrationState() != REGISTERED_WITH_AGENT || tries_ >= MAX_REQUESTS) return;
    if (!agent_.SendRequestInfoCmd(RequestKind::Characteristics)) {
        writeTrayLog(L"CCharacteristics failed to send RequestInfoCmd to the agent.", REQUEST_FAILED_LINE);
        return;
    }
    ++tries_;
    requested_ = true;
    ticks_ = 0;
    // received_ is cleared, so OnTimerTick goes on counting until Fill sets it again.
    received_ = false;
}

void CCharacteristics::ResetRequest() {
    tries_ = 0;
    ticks_ = 0;
    requested_ = false;
    received_ = false;
}

void CCharacteristics::OnTimerTick() {
    SharedHold hold(lock_);
    if (!hold || received_) return;
    // ticks_ restarts at 0 with each send, so with TICKS_BEFORE_RETRY at 5 the sixth tick without
    // a catalogue asks again.
    if (++ticks_ > TICKS_BEFORE_RETRY) RequestFromAgent();
}

const CCharacteristics::Entry* CCharacteristics::entryAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) {
        writeTrayLog(L"Invalid characteristics index.");
        return nullptr;
    }
    return &entries_[static_cast<std::size_t>(index)];
}

std::wstring CCharacteristics::GetName(int index) const {
    const Entry* entry = entryAt(index);
    return entry ? entry->name : std::wstring();
}

std::wstring CCharacteristics::GetDescription(int index) const {
    const Entry* entry = entryAt(index);
    return entry ? entry->description : std::wstring();
}

std::wstring CCharacteristics::GetKey(int index) const {
    const Entry* entry = entryAt(index);
    return entry ? entry->identifier : std::wstring();
}

int CCharacteristics::GetValue(int index) const {
    const Entry* entry = entryAt(index);
    // -1 for an unknown index; AppendStatusImageHtml adds 1, so it then shows image 0.
    return entry ? entry->level : -1;
}

int CCharacteristics::FindByKey(const std::wstring& identifier) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].identifier == identifier) return static_cast<int>(i);
    return -1;
}

void CCharacteristics::AppendSpanHtml(std::wstring& out, int index) const {
    out += L"<span title=\"";
    out += escapeHtml(GetDescription(index), false);
    out += L"\">";
    out += formattingOnly(GetName(index));
    out += L"</span>";
}

void CCharacteristics::AppendStatusImageHtml(std::wstring& out, int index) const {
    out += makeStatusImageHtml(GetValue(index) + 1);
}

void CCharacteristics::AppendRowHtml(std::wstring& out, int index) const {
    if (GetName(index).empty()) return;
    out += L"<tr><td class=\"tablerows\">";
    AppendStatusImageHtml(out, index);
    out += L"</td><td class=\"tablerows\">";
    AppendSpanHtml(out, index);
    out += L"</td></tr>";
}

void CCharacteristics::BuildTableHtml(const std::wstring& bits, std::wstring& out) {
    SharedHold hold(lock_);
    if (!hold) return;
    const std::size_t length = bits.size();
    std::size_t count = entries_.size();
    if (length < count) {
        writeTrayLog(L"Characteristics number is smaller then global number of characteristics.");
        count = length;
    }
    out += L"<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">";
    for (std::size_t i = 0; i < count; ++i)
        if (bits[length - 1 - i] == L'1' && !entries_[i].name.empty()) AppendRowHtml(out, static_cast<int>(i));
    out += L"</table>";
}

}  // namespace tray
