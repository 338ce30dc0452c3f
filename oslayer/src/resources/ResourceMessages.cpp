// Messages of a library's message table: the choice of language and the reading of the text.
#include "resources/ResourceMessages.h"

#include "os/Errors.h"
#include "os/Locale.h"
#include "resources/MessageInserts.h"
#include "resources/ResourceLibrary.h"

namespace os::detail {

namespace {

// Any other flag, or a language above 0xFFFF, makes libraryMessageText return
// ERROR_INVALID_PARAMETER before anything is looked up.
constexpr DWORD SUPPORTED_FLAGS = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS |
                                  FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY;
constexpr DWORD LANG_NEUTRAL = 0;
constexpr DWORD LANGID_LIMIT = 0xFFFF;

// Null both when the language has no section and when its section lacks the identifier.
const std::wstring* findInLanguage(const MessageTable& table, DWORD language, DWORD messageId) {
    auto section = table.find(static_cast<LANGID>(language));
    if (section == table.end()) return nullptr;
    auto message = section->second.find(messageId);
    return message == section->second.end() ? nullptr : &message->second;
}

// Language 0 lets the system choose: neutral, the user's, the system's, English (United States),
// then whichever language has the message.
const std::wstring* findAnyLanguage(const MessageTable& table, DWORD messageId) {
    const DWORD preferred[] = {LANG_NEUTRAL, GetUserDefaultLangID(), GetSystemDefaultLangID(), LANG_ENGLISH_US};
    for (DWORD language : preferred)
        if (const std::wstring* text = findInLanguage(table, language, messageId)) return text;
    // Last resort: sections in ascending LANGID order, so the lowest language holding the message
    // wins.
    for (const auto& section : table)
        if (const std::wstring* text = findInLanguage(table, section.first, messageId)) return text;
    return nullptr;
}

}  // namespace

DWORD libraryMessageText(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                         const FormatMessageArguments& arguments, std::wstring& text) {
    if ((flags & ~SUPPORTED_FLAGS) != 0 || languageId > LANGID_LIMIT) return ERROR_INVALID_PARAMETER;
    // The program itself carries no message table.
    if (source == nullptr) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    std::shared_ptr<ResourceLibrary> library = findLibrary(static_cast<HMODULE>(const_cast<void*>(source)));
    if (!library) return ERROR_INVALID_HANDLE;
    if (!library->messages()) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    const MessageTable& table = *library->messages();

    // LANG_USER_DEFAULT becomes the user's language and is then searched alone, without fallback.
    // Only an explicit 0 runs the whole preference order.
    if (languageId == LANG_USER_DEFAULT) languageId = GetUserDefaultLangID();
    const std::wstring* message = languageId == LANG_NEUTRAL ? findAnyLanguage(table, messageId)
                                                             : findInLanguage(table, languageId, messageId);
    // The second search only picks the error. If message 5 exists in language A alone, asking for
    // 5 in language B gives ERROR_RESOURCE_LANG_NOT_FOUND, and asking for 7 gives
    // ERROR_MR_MID_NOT_FOUND.
    if (message == nullptr) return findAnyLanguage(table, messageId) ? ERROR_RESOURCE_LANG_NOT_FOUND : ERROR_MR_MID_NOT_FOUND;

    // The stored text is expanded afresh on each call.
    return expandMessage(*message, flags, arguments, text);
}

}  // namespace os::detail
