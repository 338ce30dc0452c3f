/*
 * Produces user-facing message text from a loaded library's message table through FormatMessageW.
 * One shared formatter holds the library, the language to ask for and a loaded flag, all under
 * mutex_. Each lookup first copies these into a Lookup, so the text is read without the lock. The
 * Lookup's shared pointer keeps the library loaded even if setModule swaps it meanwhile. Until the
 * formatter is marked loaded, or when a lookup fails, the returned text carries the message
 * identifier so the failure can be traced.
 */
#include "UI/MsgFormatter.h"

#include <vector>

#include "os/Errors.h"
#include "os/Resources.h"
#include "utility/ErrorText.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr os::DWORD MESSAGE_FLAGS = os::FORMAT_MESSAGE_FROM_HMODULE | os::FORMAT_MESSAGE_ALLOCATE_BUFFER;
constexpr const wchar_t* LOOKUP_FAILED = L"Error: ";
constexpr const wchar_t* FORMATTING_FAILED = L"Error formatting string : ";
constexpr const wchar_t* FORMATTING_FAILED_ID = L"String ID = ";

Mutex& instanceMutex() {
    static Mutex* mutex = new Mutex;  // outlives the instance, which lives until the process ends
    return *mutex;
}

}  // namespace

// A library held by the formatter and by the lookups under way; freed with its last holder.
class MsgFormatter::LoadedModule {
public:
    explicit LoadedModule(os::HMODULE module) : module_(module) {}
    ~LoadedModule() { os::FreeLibrary(module_); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    os::HMODULE handle() const { return module_; }

private:
    os::HMODULE module_;
};

std::shared_ptr<MsgFormatter> MsgFormatter::instance() {
    MutexLock lock(instanceMutex());
    // Allocated once and never deleted, so the formatter is not torn down during static
    // destruction while other code may still use it.
    static auto* formatter = new std::shared_ptr<MsgFormatter>(new MsgFormatter);
    return *formatter;
}

// The raw pointer stays valid because the static shared pointer keeps the formatter alive.
MsgFormatter* MsgFormatter::get() { return instance().get(); }

MsgFormatter::~MsgFormatter() = default;

bool MsgFormatter::isLoaded() {
    MutexLock lock(mutex_);
    return loaded_;
}

void MsgFormatter::setLoaded(bool value) {
    MutexLock lock(mutex_);
    loaded_ = value;
}

std::uint32_t MsgFormatter::setLanguageId(std::uint32_t language) {
    MutexLock lock(mutex_);
    // Returns the old language so a caller can restore it.
    std::uint32_t previous = language_;
    language_ = language;
    return previous;
}

bool MsgFormatter::initialize(std::uint32_t language) {
    MutexLock lock(mutex_);
    if (language != 0) setLanguageId(language);
    setLoaded(true);
    return true;
}

void MsgFormatter::setModule(os::HMODULE module) {
    std::shared_ptr<LoadedModule> previous;  // let go of outside the lock
    MutexLock lock(mutex_);
    // Locals are destroyed in reverse order, so the lock is released before previous goes out of
    // scope, and any FreeLibrary that triggers runs unlocked. A null module just drops the current
    // library.
    previous = std::move(module_);
    if (module != nullptr) module_ = std::make_shared<LoadedModule>(module);
}

bool MsgFormatter::freeModule() {
    setModule(nullptr);
    return true;
}

MsgFormatter::Lookup MsgFormatter::beginLookup() {
    MutexLock lock(mutex_);
    // A snapshot: later changes to the formatter do not affect a lookup already begun.
    return Lookup{module_, language_, loaded_};
}

bool MsgFormatter::readMessage(const Lookup& lookup, os::DWORD flags, std::uint32_t id,
                               const os::FormatMessageArguments& arguments, std::wstring& text) {
    // No library: the lookup goes to the program itself, which holds no message table.
    os::HMODULE module = lookup.module ? lookup.module->handle() : nullptr;
    wchar_t* buffer = nullptr;
    os::DWORD length = os::FormatMessageW(flags, module, id, lookup.language, reinterpret_cast<wchar_t*>(&buffer), 0,
                                          arguments);
    if (length == 0) return false;
    // The buffer allocated by the call is copied, then released with LocalFree.
    text.assign(buffer, length);
    os::LocalFree(buffer);
    return true;
}

std::wstring MsgFormatter::getMessage(std::uint32_t id, bool* ok) {
    Lookup lookup = beginLookup();
    bool real = lookup.loaded;
    std::wstring text;
    // Before initialization the MSG_TEXT_NOT_AVAILABLE message is fetched instead, and the
    // requested id is appended to it below.
    bool found = readMessage(lookup, MESSAGE_FLAGS | os::FORMAT_MESSAGE_IGNORE_INSERTS,
                             lookup.loaded ? id : MSG_TEXT_NOT_AVAILABLE, os::FormatMessageArguments{}, text);
    // Read at once, before any other call can change the thread's last error.
    os::DWORD error = found ? os::ERROR_SUCCESS : os::GetLastError();
    if (!found) {
        text = LOOKUP_FAILED;
        real = false;
    }
    // For example, a failed lookup of id 5 with last error 2 gives Error: 5 (2), and *ok is set
    // false.
    if (!real) {
        text += toWString(id);
        if (error != os::ERROR_SUCCESS) text += L" (" + toWString(error) + L")";
    }
    if (ok != nullptr) *ok = real;
    return text;
}

std::wstring MsgFormatter::formatMessage(std::uint32_t id, std::initializer_list<MessageInsert> inserts) {
    Lookup lookup = beginLookup();
    std::vector<os::DWORD_PTR> values;
    // isText[i] records whether values[i] is text, in the order the inserts were given.
    std::unique_ptr<bool[]> isText(new bool[inserts.size() + 1]);
    for (const MessageInsert& insert : inserts) {
        isText[values.size()] = insert.isText();
        values.push_back(insert.value());
    }
    os::FormatMessageArguments arguments;
    arguments.array = values.data();
    arguments.count = static_cast<os::DWORD>(values.size());
    arguments.isText = isText.get();
    bool failed = !lookup.loaded;
    std::wstring text;
    if (!readMessage(lookup, MESSAGE_FLAGS | os::FORMAT_MESSAGE_ARGUMENT_ARRAY,
                     lookup.loaded ? id : MSG_TEXT_NOT_AVAILABLE, arguments, text)) {
        failed = true;
        // The system's description of the last error comes before the id, giving for example Error
        // formatting string : <system text>String ID = 42.
        text = FORMATTING_FAILED + getLastSystemErrorText() + FORMATTING_FAILED_ID;
    }
    if (failed) text += toWString(id);
    return text;
}

}  // namespace vq
