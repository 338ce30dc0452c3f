/*
 * Checks FormatMessageW on system messages. English texts keep their trailing CRLF, every error
 * code the layer names has a text, and codes without text, unknown languages and unsupported
 * sources fail with their own codes. A caller's buffer gets the text only when the text fits.
 * systemText is the shared path for the form that allocates its buffer. The last test checks that
 * the process and thread ids are the host's own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cwchar>
#include <thread>

#include "os/Errors.h"
#include "os/System.h"

namespace {

// ALLOCATE_BUFFER makes FormatMessageW allocate the text and store its address through the buffer
// argument, which the caller frees with LocalFree.
const os::DWORD FROM_SYSTEM_ALLOCATED =
    os::FORMAT_MESSAGE_FROM_SYSTEM | os::FORMAT_MESSAGE_IGNORE_INSERTS | os::FORMAT_MESSAGE_ALLOCATE_BUFFER;

// The text FormatMessageW allocates, freed again; "<failed N>" with the last error when none.
std::wstring systemText(os::DWORD code, os::DWORD language) {
    wchar_t* text = nullptr;
    os::DWORD n = os::FormatMessageW(FROM_SYSTEM_ALLOCATED, nullptr, code, language,
                                     reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0) return L"<failed " + std::to_wstring(os::GetLastError()) + L">";
    std::wstring result(text, n);
    // n counts characters without the terminator, so matching wcslen shows the text ends right
    // after them.
    EXPECT_EQ(result.size(), std::wcslen(text));
    // LocalFree returns null when it succeeds.
    EXPECT_EQ(os::LocalFree(text), nullptr);
    return result;
}

TEST(SystemMessages, EnglishTextsEndInALineBreak) {
    struct Case {
        os::DWORD code;
        const wchar_t* text;
    } cases[] = {
        {os::ERROR_SUCCESS, L"The operation completed successfully.\r\n"},
        {os::ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
        {os::ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
        {os::ERROR_SERVICE_DOES_NOT_EXIST, L"The specified service does not exist as an installed service.\r\n"},
        {os::WAIT_TIMEOUT, L"The wait operation timed out.\r\n"},
        {os::ERROR_MR_MID_NOT_FOUND,
         L"The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(systemText(c.code, os::LANG_ENGLISH_US), c.text);
        // The user's default language must resolve to the same English text.
        EXPECT_EQ(systemText(c.code, os::LANG_USER_DEFAULT), c.text);
    }
}

TEST(SystemMessages, EveryNamedErrorCodeHasAText) {
    for (os::DWORD code : {os::ERROR_INVALID_HANDLE, os::ERROR_SHARING_VIOLATION, os::ERROR_INVALID_PARAMETER,
                           os::ERROR_BROKEN_PIPE, os::ERROR_INSUFFICIENT_BUFFER, os::ERROR_ALREADY_EXISTS,
                           os::ERROR_PIPE_BUSY, os::ERROR_NO_DATA, os::ERROR_PIPE_NOT_CONNECTED, os::ERROR_MORE_DATA,
                           os::ERROR_NOT_OWNER, os::ERROR_TOO_MANY_POSTS, os::ERROR_SERVICE_ALREADY_RUNNING,
                           os::ERROR_SERVICE_NOT_ACTIVE, os::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT,
                           os::ERROR_PROCESS_ABORTED, os::ERROR_SERVICE_MARKED_FOR_DELETE, os::ERROR_SERVICE_EXISTS,
                           os::ERROR_TIMEOUT, os::ERROR_RESOURCE_LANG_NOT_FOUND, os::ERROR_INVALID_DATA,
                           os::ERROR_INVALID_MENU_HANDLE, os::ERROR_INVALID_CURSOR_HANDLE,
                           os::ERROR_MENU_ITEM_NOT_FOUND}) {
        std::wstring text = systemText(code, os::LANG_ENGLISH_US);
        EXPECT_GT(text.size(), 2u) << code;
        EXPECT_EQ(text.substr(text.size() - 2), L"\r\n") << code;
    }
}

TEST(SystemMessages, CodeWithoutTextFailsWith317) {
    // A code without text fails the same way whatever language is asked for.
    EXPECT_EQ(systemText(0xE0002001, os::LANG_ENGLISH_US), L"<failed 317>");
    EXPECT_EQ(systemText(0xE0002001, os::LANG_USER_DEFAULT), L"<failed 317>");
    EXPECT_EQ(systemText(99999, os::LANG_ENGLISH_US), L"<failed 317>");
}

TEST(SystemMessages, UnknownLanguageAndUnsupportedSourcesAreRefused) {
    // Language 1031 has no texts, so the lookup fails with a code of its own, not the missing-text
    // one.
    EXPECT_EQ(systemText(os::ERROR_ACCESS_DENIED, 1031), L"<failed 1815>");
    wchar_t buffer[64];
    // Formatting from a string is a source the layer refuses, with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(os::FormatMessageW(os::FORMAT_MESSAGE_FROM_STRING, L"x", 0, 0, buffer, 64, nullptr), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

TEST(SystemMessages, CallersBufferGetsTheTextWhenItFits) {
    const os::DWORD flags = os::FORMAT_MESSAGE_FROM_SYSTEM | os::FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t buffer[64];
    ASSERT_EQ(os::FormatMessageW(flags, nullptr, os::ERROR_ACCESS_DENIED, 1033, buffer, 64, nullptr), 19u);
    EXPECT_STREQ(buffer, L"Access is denied.\r\n");
    // Access is denied. with its CRLF is 19 characters and needs 20 slots with the terminator, so
    // a size of 19 fails with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(os::FormatMessageW(flags, nullptr, os::ERROR_ACCESS_DENIED, 1033, buffer, 19, nullptr), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
}

TEST(ProcessIdentity, IdsAreTheHostsProcessAndThreadIds) {
    // The ids are the host's own getpid and gettid.
    EXPECT_EQ(os::GetCurrentProcessId(), static_cast<os::DWORD>(getpid()));
    EXPECT_EQ(os::GetCurrentThreadId(), static_cast<os::DWORD>(gettid()));
    os::DWORD other = 0;
    // A second thread must see an id of its own, and not 0.
    std::thread([&] { other = os::GetCurrentThreadId(); }).join();
    EXPECT_NE(other, os::GetCurrentThreadId());
    EXPECT_NE(other, 0u);
}

}  // namespace
