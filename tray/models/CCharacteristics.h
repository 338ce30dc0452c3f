#pragma once
// The tray's copy of the agent's catalogue of behaviour characteristics: for each its name, its
// description, its identifier and its level. A process, a detection or a removal names the
// characteristics it shows by a string of "0" and "1" read from its end (the last character is
// characteristic 0) or by identifier. The table is asked of the agent at registration and again on
// the frame's timer while it is missing, at most seven times until the next registration.
//
// The catalogue arrives whole and is swapped in under one exclusive lock, so a reader never sees
// half of it. The getters and the row builders take no lock: their callers hold lock() shared
// around them. The names are markup by contract and go into pages with their formatting only (no
// script); descriptions are escaped.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "models/AgentRequests.h"
#include "Kernel/AgentMessages.h"
#include "models/ListLock.h"

namespace tray {

class CCharacteristics {
public:
    // The catalogue sizes the agent may send; other counts leave the table as it was.
    static constexpr std::uint32_t MAX_COUNT = 10000;
    // Requests sent since the last reset, at most.
    static constexpr std::uint32_t MAX_REQUESTS = 7;
    // Timer ticks without a catalogue after which it is asked for again.
    static constexpr std::uint32_t TICKS_BEFORE_RETRY = 5;

    explicit CCharacteristics(AgentRequests& agent, std::uint32_t lockTimeoutMs = vq::LOCK_WAIT_TIMEOUT_MS);
    CCharacteristics(const CCharacteristics&) = delete;
    CCharacteristics& operator=(const CCharacteristics&) = delete;

    // The catalogue of the message: its count of entries from its list (a longer list is cut to the
    // count, missing entries stay empty), then received. False, with nothing changed, for a count
    // of 0 or above MAX_COUNT or when the lock cannot be had.
    bool Fill(const vq::ConfigDataMsgStruct& message);

    ListLock& lock() RETURN_CAPABILITY(lock_) { return lock_; }

    // Asks the agent while the tray is registered and fewer than MAX_REQUESTS were sent; a failed
    // send is logged and not counted.
    void RequestFromAgent();
    void ResetRequest();
    // One tick of the frame's 2000 ms timer while the agent runs: counts the ticks without a
    // catalogue and asks again after TICKS_BEFORE_RETRY of them.
    void OnTimerTick();

    bool IsRequested() const { return requested_; }
    bool IsReceived() const { return received_; }
    std::uint32_t GetTries() const { return tries_; }

    // The caller holds lock(). An index outside the catalogue writes "Invalid characteristics
    // index." to the tray log and gives the empty text, or -1 for the level.
    int GetCount() const REQUIRES_SHARED(lock_) { return static_cast<int>(entries_.size()); }
    std::wstring GetName(int index) const REQUIRES_SHARED(lock_);
    std::wstring GetDescription(int index) const REQUIRES_SHARED(lock_);
    std::wstring GetKey(int index) const REQUIRES_SHARED(lock_);
    int GetValue(int index) const REQUIRES_SHARED(lock_);
    // The first index with exactly this identifier, else -1.
    int FindByKey(const std::wstring& identifier) const REQUIRES_SHARED(lock_);

    // The caller holds lock(). The name's formatting with the escaped description as its tool tip.
    void AppendSpanHtml(std::wstring& out, int index) const REQUIRES_SHARED(lock_);
    // The image of the level + 1; an unknown index shows image 0.
    void AppendStatusImageHtml(std::wstring& out, int index) const REQUIRES_SHARED(lock_);
    // One table row (image, name) when the name is not empty.
    void AppendRowHtml(std::wstring& out, int index) const REQUIRES_SHARED(lock_);

    // Takes the shared lock itself: appends the table of the characteristics whose character in
    // `bits` is "1". A string shorter than the catalogue is logged and read for its own length;
    // nothing is appended when the lock cannot be had.
    void BuildTableHtml(const std::wstring& bits, std::wstring& out);

private:
    struct Entry {
        std::wstring name;
        std::wstring description;
        std::wstring identifier;
        int level = 0;
    };

    const Entry* entryAt(int index) const REQUIRES_SHARED(lock_);

    AgentRequests& agent_;
    ListLock lock_;
    // Replaced only under lock_ held exclusively.
    std::vector<Entry> entries_ GUARDED_BY(lock_);
    std::atomic<bool> requested_{false};
    std::atomic<bool> received_{false};
    std::atomic<std::uint32_t> tries_{0};
    std::atomic<std::uint32_t> ticks_{0};
};

}  // namespace tray
