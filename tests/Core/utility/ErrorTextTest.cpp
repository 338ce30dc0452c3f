/*
 * Checks the texts built from system error codes. Each is the code in parentheses followed by the
 * system's message line with its CRLF, or an empty text when the system has no message for the
 * code.
 */
#include "utility/ErrorText.h"

#include <gtest/gtest.h>

#include "os/Errors.h"

namespace {

TEST(ErrorText, SystemErrorTextHasTheCodeAndTheSystemsLine) {
    EXPECT_EQ(vq::getSystemErrorText(2), L"(2) The system cannot find the file specified.\r\n");
    EXPECT_EQ(vq::getSystemErrorText(0), L"(0) The operation completed successfully.\r\n");
    EXPECT_EQ(vq::getSystemErrorText(0xE0002001), L"");
}

TEST(ErrorText, LastSystemErrorTextReadsTheThreadsLastError) {
    os::SetLastError(5);
    EXPECT_EQ(vq::getLastSystemErrorText(), L"(5) Access is denied.\r\n");
}

// formatLastError prints the code as signed, so 0xE0002001 appears as -536862719. For a code
// without a message, the description stays empty.
TEST(ErrorText, FormatLastErrorPrintsTheCodeSigned) {
    os::SetLastError(0xE0002001);
    EXPECT_EQ(vq::formatLastError(), L"Error number: -536862719. Error description: ");
    os::SetLastError(109);
    std::wstring out;
    vq::getLastErrorString(out);
    EXPECT_EQ(out, L"Error number: 109. Error description: The pipe has been ended.\r\n");
}

// A byte 0xE9 in the narrow file name becomes U+00E9 in the wide text. A negative line is printed
// as is, and the error part is empty when the code has no message.
TEST(ErrorText, ExceptionLocationNamesFileLineAndLastError) {
    os::SetLastError(6);
    EXPECT_EQ(vq::getExceptionLocationText("/src/Core/Pipe.cpp", 64),
              L"An exception occurred in \n/src/Core/Pipe.cpp on line #64\n\n(6) The handle is invalid.\r\n");
    os::SetLastError(0xE0002001);
    EXPECT_EQ(vq::getExceptionLocationText("caf\xE9.cpp", -3), L"An exception occurred in \ncaf\x00e9.cpp on line #-3\n\n");
}

}  // namespace
