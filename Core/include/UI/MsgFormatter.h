#pragma once
// The process-wide reader of the message texts of the message library: it holds which library and
// which language to use, and turns a failed lookup into a text that still names the identifier.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "os/System.h"
#include "os/Types.h"
#include "utility/Mutex.h"

namespace vq {

// The message library's text for a text that is not available, shown (followed by the identifier
// asked for) while the formatter is not initialised.
constexpr std::uint32_t MSG_TEXT_NOT_AVAILABLE = 0xC0000003;

// One insert of a message: a text or a number, as the message's insert type expects. A text
// insert points at the caller's text, which must outlive the formatting call.
class MessageInsert {
public:
    MessageInsert(const wchar_t* text) : value_(reinterpret_cast<os::DWORD_PTR>(text)), isText_(true) {}
    MessageInsert(const std::wstring& text) : MessageInsert(text.c_str()) {}
    MessageInsert(std::uint32_t number) : value_(number), isText_(false) {}
    MessageInsert(std::int32_t number) : value_(static_cast<std::uint32_t>(number)), isText_(false) {}
    MessageInsert(std::uint64_t number) : value_(number), isText_(false) {}

    os::DWORD_PTR value() const { return value_; }
    bool isText() const { return isText_; }

private:
    os::DWORD_PTR value_;
    bool isText_;
};

class MsgFormatter {
public:
    static constexpr std::uint32_t DEFAULT_LANGUAGE = 0x400;  // the user's default language

    // The one instance, created on first use.
    static std::shared_ptr<MsgFormatter> instance();
    static MsgFormatter* get();

    virtual ~MsgFormatter();
    MsgFormatter(const MsgFormatter&) = delete;
    MsgFormatter& operator=(const MsgFormatter&) = delete;

    bool isLoaded();
    void setLoaded(bool value);
    // Returns the previous language identifier.
    std::uint32_t setLanguageId(std::uint32_t language);
    // Sets the language unless it is 0 and marks the formatter loaded; true.
    bool initialize(std::uint32_t language);

    // Takes the library (as LoadLibraryExW gave it) and lets go of the one it held. A library is
    // freed only once no lookup on another thread is still reading from it.
    void setModule(os::HMODULE module);
    // Lets go of the library; true.
    bool freeModule();

    // The text of message `id` without inserts; `ok` tells whether it is the real message. Not
    // initialised: the not-available message followed by the identifier's digits. A failed lookup:
    // "Error: ", the digits and, when the system gave an error, " (" error ")".
    std::wstring getMessage(std::uint32_t id, bool* ok = nullptr);
    // The text of message `id` with its inserts filled from `inserts` in order ("%1", "%2" ...); an
    // insert the message asks for beyond them stays as written. A failed lookup: "Error formatting
    // string : ", the system's text of the error and "String ID = " with the digits.
    std::wstring formatMessage(std::uint32_t id, std::initializer_list<MessageInsert> inserts = {});

private:
    class LoadedModule;
    MsgFormatter() = default;

    // The library and language of one lookup, and whether the formatter was initialised.
    struct Lookup {
        std::shared_ptr<LoadedModule> module;
        std::uint32_t language;
        bool loaded;
    };
    Lookup beginLookup();
    // FormatMessageW from the lookup's library; false with the thread's last error set.
    static bool readMessage(const Lookup& lookup, os::DWORD flags, std::uint32_t id,
                            const os::FormatMessageArguments& arguments, std::wstring& text);

    Mutex mutex_;
    bool loaded_ GUARDED_BY(mutex_) = false;
    std::uint32_t language_ GUARDED_BY(mutex_) = DEFAULT_LANGUAGE;
    std::shared_ptr<LoadedModule> module_ GUARDED_BY(mutex_);
};

}  // namespace vq
