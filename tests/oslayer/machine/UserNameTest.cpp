/*
 * Checks that GetUserNameW reports the account name found for the process's user id, with a size
 * that counts the terminating null: a probe with no buffer fails with ERROR_INSUFFICIENT_BUFFER
 * and asks for that size first.
 */
#include <gtest/gtest.h>

#include <string>

#include "os/Accounts.h"
#include "os/Errors.h"
#include "os/System.h"

namespace {

TEST(UserName, IsTheNameOfTheProcesssAccountCountedWithItsTerminator) {
    wchar_t expected[128];
    os::DWORD expectedSize = 128;
    ASSERT_TRUE(os::GetAccountNameOfUserId(os::GetCurrentUserId(), expected, &expectedSize));

    os::DWORD size = 0;
    EXPECT_FALSE(os::GetUserNameW(nullptr, &size));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, expectedSize + 1);

    std::wstring name(size, L'x');
    ASSERT_TRUE(os::GetUserNameW(&name[0], &size));
    EXPECT_EQ(size, expectedSize + 1);
    EXPECT_EQ(name, std::wstring(expected, expectedSize) + L'\0');
    if (os::GetCurrentUserId() == 0) {
        EXPECT_EQ(std::wstring(expected, expectedSize), L"SYSTEM");
    }
}

}  // namespace
