/*
 * Tests FormatMessageW on a library loaded as a data file, whose message table is a messages.txt
 * with one section per language id. It also tests GetLocaleInfoW and the default locales read from
 * environment variables. The fixture clears both locale variables, writes the table and loads the
 * library. message() returns the formatted text or a failure marker holding the last error, and
 * fromList passes a C va_list with a count instead of an array. The cases cover language choice,
 * typed inserts, escapes, refused arguments, caller buffers and freeing the library while another
 * thread reads it.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <thread>

#include "os/Errors.h"
#include "os/Locale.h"
#include "os/Resources.h"
#include "os/System.h"
#include "support/TemporaryMachine.h"

namespace {

// With the allocate flag the buffer argument receives a pointer to new text, which message()
// releases with LocalFree.
constexpr os::DWORD FROM_LIBRARY = os::FORMAT_MESSAGE_FROM_HMODULE | os::FORMAT_MESSAGE_ALLOCATE_BUFFER;
constexpr os::DWORD WITHOUT_INSERTS = FROM_LIBRARY | os::FORMAT_MESSAGE_IGNORE_INSERTS;
constexpr os::DWORD FROM_ARRAY = FROM_LIBRARY | os::FORMAT_MESSAGE_ARGUMENT_ARRAY;
// These values are the section ids of the table written in SetUp.
constexpr os::DWORD ENGLISH = 0x0409;
constexpr os::DWORD GERMAN = 0x0407;

class LibraryMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both variables are cleared so language 0 and the user default start from no environment.
        // TearDown clears the user variable again because one test sets it.
        unsetenv(os::USER_LOCALE_VARIABLE);
        unsetenv(os::SYSTEM_LOCALE_VARIABLE);
        machine.createFile("drive_c/Texts.dll/messages.txt",
                           "# two languages\n"
                           "[0x0409]\n"
                           "0x70001=Hello\n"
                           "0x70002=%1 of %2 items%0 ignored\n"
                           "0x70003=Error %1!u!: %2\n"
                           "0x70004=[%1!5d!] [%2!-4s!] [%3!x!] [%4!I64u!] [%5!c!] [%6!.2s!] [%7!S!]\n"
                           "0x70005=Line%nnext%ttab 100%% done%. %!\n"
                           "0x70006=%1 then %3, %2 missing %4!u!\n"
                           "0x70007=Bad %1!*d!\n"
                           "0x70008=English only\n"
                           "0x70009=%1 and %3!u!\n"
                           "[0x0407]\n"
                           "0x70001=Hallo\n"
                           "0x70002=%1 von %2 Elementen\n");
        module = os::LoadLibraryExW(L"C:\\Texts.dll", nullptr, os::LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << os::GetLastError();
    }
    void TearDown() override {
        if (module != nullptr) os::FreeLibrary(module);
        unsetenv(os::USER_LOCALE_VARIABLE);
    }

    // The text FormatMessageW gives, or "<failed N>" with its last error.
    std::wstring message(os::DWORD flags, os::DWORD id, os::DWORD language,
                         const os::FormatMessageArguments& arguments = {}) {
        wchar_t* text = nullptr;
        // A size of 0 asks for no minimum. The result is the length in characters without the
        // terminator, which is 0 on failure.
        os::DWORD n = os::FormatMessageW(flags, module, id, language, reinterpret_cast<wchar_t*>(&text), 0, arguments);
        if (n == 0) return L"<failed " + std::to_wstring(os::GetLastError()) + L">";
        // The text is copied before it is freed.
        std::wstring result(text, n);
        os::LocalFree(text);
        return result;
    }

    // The count tells how many values may be read from the list. va_end runs only after
    // formatting, because message() reads the list.
    std::wstring fromList(os::DWORD id, os::DWORD count, ...) {
        std::va_list list;
        va_start(list, count);
        os::FormatMessageArguments arguments;
        arguments.list = &list;
        arguments.count = count;
        std::wstring result = message(FROM_LIBRARY, id, ENGLISH, arguments);
        va_end(list);
        return result;
    }

    testsupport::TemporaryMachine machine;
    os::HMODULE module = nullptr;
};

TEST_F(LibraryMessagesTest, LanguagesAreChosenAsWindowsChoosesThem) {
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70001, ENGLISH), L"Hello");
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70001, GERMAN), L"Hallo");
    // A message missing in an explicitly given language fails instead of falling back to English,
    // and so does a language with no section.
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70008, GERMAN), L"<failed 1815>");
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70099, ENGLISH), L"<failed 317>");
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70001, 0x040C), L"<failed 1815>");
    // The user's default language, and the choice of the system for language 0.
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70001, os::LANG_USER_DEFAULT), L"Hello");
    // With the user variable unset, both LANG_USER_DEFAULT and 0 give English. After it is set to
    // German both give German, and with 0 a message missing in German still falls back to English.
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70001, 0), L"Hello");
    setenv(os::USER_LOCALE_VARIABLE, "0407", 1);
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70001, os::LANG_USER_DEFAULT), L"Hallo");
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70001, 0), L"Hallo");
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70008, 0), L"English only");
}

TEST_F(LibraryMessagesTest, TheProgramItselfAndUnknownHandlesHoldNoMessages) {
    wchar_t* text = nullptr;
    // Neither the program itself, nor a library with strings but no message table, holds messages.
    // Once the library is freed, its handle is unknown.
    EXPECT_EQ(os::FormatMessageW(FROM_LIBRARY, nullptr, 0x70001, ENGLISH, reinterpret_cast<wchar_t*>(&text), 0,
                                 os::FormatMessageArguments{}),
              0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_RESOURCE_TYPE_NOT_FOUND);
    machine.createFile("drive_c/Skin.dll/strings.txt", "1=x\n");
    os::HMODULE skin = os::LoadLibraryW(L"C:\\Skin.dll");
    EXPECT_EQ(os::FormatMessageW(FROM_LIBRARY, skin, 1, ENGLISH, reinterpret_cast<wchar_t*>(&text), 0, nullptr), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_RESOURCE_TYPE_NOT_FOUND);
    os::FreeLibrary(skin);
    EXPECT_EQ(os::FormatMessageW(FROM_LIBRARY, skin, 1, ENGLISH, reinterpret_cast<wchar_t*>(&text), 0, nullptr), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
}

TEST_F(LibraryMessagesTest, InsertsAreFilledFromAnArrayWithTheirTypes) {
    std::string narrow = "narrow";
    // %5d pads -42 to width 5, %-4s pads "ab" on the right, %x gives ff, and 0x100000000 + 7 =
    // 4294967303 for %I64u. %.2s cuts "xyz" to "xy", and %S reads a narrow string.
    const os::DWORD_PTR values[] = {
        static_cast<os::DWORD_PTR>(-42), reinterpret_cast<os::DWORD_PTR>(L"ab"), 255, 0x100000000ull + 7,
        L'Z', reinterpret_cast<os::DWORD_PTR>(L"xyz"), reinterpret_cast<os::DWORD_PTR>(narrow.c_str())};
    EXPECT_EQ(message(FROM_ARRAY, 0x70004, ENGLISH, {nullptr, values, 7}),
              L"[  -42] [ab  ] [ff] [4294967303] [Z] [xy] [narrow]");
    const os::DWORD_PTR error[] = {5, reinterpret_cast<os::DWORD_PTR>(L"Access is denied.")};
    EXPECT_EQ(message(FROM_ARRAY, 0x70003, ENGLISH, {nullptr, error, 2}), L"Error 5: Access is denied.");
}

TEST_F(LibraryMessagesTest, InsertsBeyondTheArgumentsGivenStayAsWritten) {
    const os::DWORD_PTR two[] = {reinterpret_cast<os::DWORD_PTR>(L"one"), reinterpret_cast<os::DWORD_PTR>(L"two")};
    // Only inserts numbered up to the count are filled. With no arguments at all every insert is
    // kept as written, even without the ignore flag.
    EXPECT_EQ(message(FROM_ARRAY, 0x70006, ENGLISH, {nullptr, two, 1}), L"one then %3, %2 missing %4!u!");
    EXPECT_EQ(message(FROM_ARRAY, 0x70006, ENGLISH, {nullptr, two, 2}), L"one then %3, two missing %4!u!");
    EXPECT_EQ(message(FROM_LIBRARY, 0x70006, ENGLISH), L"%1 then %3, %2 missing %4!u!");
    EXPECT_EQ(fromList(0x70006, 1, L"first"), L"first then %3, %2 missing %4!u!");
}

TEST_F(LibraryMessagesTest, InsertsAreReadFromAnArgumentListInTheirTypes) {
    // %1!u! reads an unsigned value from the list, and %2 without a type reads a wide string.
    EXPECT_EQ(fromList(0x70003, 2, 1067u, L"The process terminated unexpectedly."),
              L"Error 1067: The process terminated unexpectedly.");
    // %2 is not used: it is passed over as a pointer-sized value.
    EXPECT_EQ(fromList(0x70009, 3, L"a", static_cast<os::DWORD_PTR>(12345), 7u), L"a and 7");
}

TEST_F(LibraryMessagesTest, EscapesAreReadAndInsertsKeptWhenIgnored) {
    // The escapes map %n to CR LF, %t to a tab, and %%, %. and %! to their characters. %0 ends the
    // text of 0x70002, so " ignored" is dropped even when inserts are ignored.
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70005, ENGLISH), L"Line\r\nnext\ttab 100% done. !");
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70002, ENGLISH), L"%1 of %2 items");
    EXPECT_EQ(message(WITHOUT_INSERTS, 0x70003, ENGLISH), L"Error %1!u!: %2");
    const os::DWORD_PTR values[] = {reinterpret_cast<os::DWORD_PTR>(L"3"), reinterpret_cast<os::DWORD_PTR>(L"9")};
    EXPECT_EQ(message(FROM_ARRAY, 0x70002, GERMAN, {nullptr, values, 2}), L"3 von 9 Elementen");
}

TEST_F(LibraryMessagesTest, ArgumentsThatCannotBeReadSafelyAreRefused) {
    const os::DWORD_PTR value[] = {1};
    // A width taken from an argument, as in !*d!, is refused.
    EXPECT_EQ(message(FROM_ARRAY, 0x70007, ENGLISH, {nullptr, value, 1}), L"<failed 87>");
    // A number where the message asks for a text, and a text where it asks for a number.
    const bool numberFirst[] = {false, true};
    const os::DWORD_PTR error[] = {5, reinterpret_cast<os::DWORD_PTR>(L"Access is denied.")};
    EXPECT_EQ(message(FROM_ARRAY, 0x70003, ENGLISH, {nullptr, error, 2, numberFirst}), L"Error 5: Access is denied.");
    const bool textFirst[] = {true, false};
    EXPECT_EQ(message(FROM_ARRAY, 0x70003, ENGLISH, {nullptr, error, 2, textFirst}), L"<failed 87>");
    const bool allText[] = {true, true};
    const os::DWORD_PTR one[] = {1};
    // 0x70002 reads %1 as a text, but this value is marked as a number.
    EXPECT_EQ(message(FROM_ARRAY, 0x70001 + 1, ENGLISH, {nullptr, one, 1, numberFirst}), L"<failed 87>");
    EXPECT_EQ(message(FROM_ARRAY, 0x70003, ENGLISH, {nullptr, error, 2, allText}), L"<failed 87>");
    // A bare va_list does not say how many values it holds.
    std::va_list* bare = reinterpret_cast<std::va_list*>(const_cast<os::DWORD_PTR*>(value));
    wchar_t* text = nullptr;
    EXPECT_EQ(os::FormatMessageW(FROM_LIBRARY, module, 0x70003, ENGLISH, reinterpret_cast<wchar_t*>(&text), 0, bare),
              0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    // Asking for the system and a library at once is refused.
    EXPECT_EQ(os::FormatMessageW(FROM_LIBRARY | os::FORMAT_MESSAGE_FROM_SYSTEM, module, 0x70001, ENGLISH,
                                 reinterpret_cast<wchar_t*>(&text), 0, nullptr),
              0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

TEST_F(LibraryMessagesTest, AMessageInTheCallersBufferMustFit) {
    wchar_t buffer[6];
    // A buffer of 6 holds "Hello" and its terminator.
    EXPECT_EQ(os::FormatMessageW(os::FORMAT_MESSAGE_FROM_HMODULE | os::FORMAT_MESSAGE_IGNORE_INSERTS, module, 0x70001,
                                 ENGLISH, buffer, 6, nullptr),
              5u);
    EXPECT_STREQ(buffer, L"Hello");
    // A buffer of 5 leaves no room for the terminator, so the size given counts it.
    EXPECT_EQ(os::FormatMessageW(os::FORMAT_MESSAGE_FROM_HMODULE | os::FORMAT_MESSAGE_IGNORE_INSERTS, module, 0x70001,
                                 ENGLISH, buffer, 5, nullptr),
              0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(LibraryMessagesTest, AReaderKeepsTheLibraryWhileAnotherThreadFreesIt) {
    os::HMODULE library = module;
    // module is cleared so TearDown does not free the library a second time.
    module = nullptr;
    std::thread reader([library] {
        for (int i = 0; i < 2000; ++i) {
            wchar_t buffer[16];
            os::DWORD n = os::FormatMessageW(os::FORMAT_MESSAGE_FROM_HMODULE | os::FORMAT_MESSAGE_IGNORE_INSERTS,
                                             library, 0x70001, ENGLISH, buffer, 16, nullptr);
            std::wstring text = n != 0 ? std::wstring(buffer, n) : L"<failed " + std::to_wstring(os::GetLastError()) + L">";
            // While the library is being freed, each read must give either the full text or a
            // failure with the invalid handle error, never partial text.
            if (text != L"Hello" && text != L"<failed 6>") ADD_FAILURE() << "unexpected text";
        }
    });
    os::FreeLibrary(library);
    reader.join();
}

TEST(Locale, DefaultsComeFromTheEnvironmentAndNamesFromTheLocale) {
    unsetenv(os::USER_LOCALE_VARIABLE);
    setenv(os::SYSTEM_LOCALE_VARIABLE, "0x0411", 1);
    wchar_t buffer[64];
    // The unset user variable gives English. The counts returned include the terminator, so "en"
    // is 3.
    EXPECT_EQ(os::GetLocaleInfoW(os::LOCALE_USER_DEFAULT, os::LOCALE_SISO639LANGNAME, buffer, 64), 3);
    EXPECT_STREQ(buffer, L"en");
    EXPECT_EQ(os::GetLocaleInfoW(os::LOCALE_SYSTEM_DEFAULT, os::LOCALE_SISO3166CTRYNAME, buffer, 64), 3);
    EXPECT_STREQ(buffer, L"JP");
    // The system variable is read as hex with its 0x prefix, giving this language and the country
    // JP above.
    EXPECT_EQ(os::GetSystemDefaultLangID(), 0x0411);
    // A null buffer of size 0 returns the size needed, and one character less fails with
    // insufficient buffer.
    EXPECT_EQ(os::GetLocaleInfoW(0x0407, os::LOCALE_SENGCOUNTRY, nullptr, 0), 8);
    EXPECT_EQ(os::GetLocaleInfoW(0x0407, os::LOCALE_SENGCOUNTRY, buffer, 7), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
    // An unknown locale fails with invalid parameter, and an unknown info type fails with invalid
    // flags.
    EXPECT_EQ(os::GetLocaleInfoW(0x1234, os::LOCALE_SENGCOUNTRY, buffer, 64), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(os::GetLocaleInfoW(0x0409, 0x3, buffer, 64), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_FLAGS);
    setenv(os::SYSTEM_LOCALE_VARIABLE, "not a locale", 1);
    // A system variable that cannot be read falls back to 0x0409.
    EXPECT_EQ(os::GetSystemDefaultLCID(), 0x0409u);
    unsetenv(os::SYSTEM_LOCALE_VARIABLE);
}

}  // namespace
