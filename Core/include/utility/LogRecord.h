#pragma once
// One message on its way to the log: filled on the thread that logs, written by the logger thread.
#include <cstdint>
#include <string>

namespace vq {

class LogRecord {
public:
    virtual ~LogRecord() = default;

    // Fills the record on the calling thread: the message and words as given, the current time in
    // milliseconds since 1970 and its text (formatLogTime), the calling thread's id.
    void set(const std::wstring& message, std::uint32_t level, std::uint32_t category, std::int32_t extra);

    std::uint32_t threadId = 0;
    std::wstring timeText;
    std::wstring message;
    std::uint32_t levelWord = 0;     // word 0 of the record's mask
    std::uint32_t categoryWord = 0;  // word 1
    std::uint64_t time = 0;          // milliseconds since 1970, UTC
    std::int32_t extra = 0;          // carried, not written
};

// Resets a record that goes back to the pool. Texts keep up to RECORD_TEXT_KEPT_CAPACITY characters
// of capacity, so typical messages need no new buffer; the level and category words stay until
// the record is filled again.
struct LogRecordResetFunctor {
    static constexpr std::size_t RECORD_TEXT_KEPT_CAPACITY = 2048;
    void operator()(LogRecord& record) const;
};

// "Www Mmm dd hh:mm:ss.<ms> yyyy" in local time: the C library's 24-character time text with the
// milliseconds, written without leading zeros, after the seconds ("Mon Jan 05 10:02:03.7 2009").
// A change of the zone setting (TZ) shows at once; a change of the host's zone file, which serves
// when TZ is not set, from the next second on.
std::wstring formatLogTime(std::uint64_t millisecondsSince1970);
// The same into `text`, whose buffer is reused.
void formatLogTime(std::uint64_t millisecondsSince1970, std::wstring& text);

}  // namespace vq
