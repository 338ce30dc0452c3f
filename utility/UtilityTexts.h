/*
 * Holds the fixed texts and result codes of the command utility. Most messages end in a line end
 * of their own, so writeMessage leaves an empty line after them.
 */
#pragma once
// What the command utility writes, word for word: callers and scripts read these lines.
namespace commandutility {

// Shown as both the file version and the product version in the banner.
constexpr const wchar_t* VERSION_TEXT = L"9.0.0.979";
constexpr const wchar_t* DEFAULT_LOG_FILE_NAME = L"vq_systemDbg.log";
constexpr const wchar_t* MALWARE_FEATURE = L"malware";

// Written after the banner when no command is given, and after UNKNOWN_COMMAND for an unknown one;
// its last line has no line end, and writeMessage adds one.
constexpr const wchar_t* USAGE_TEXT =
    L"USAGE:\tMirelUtility [command] [password] [shutdown timeout, sec]\n"
    L"            \tAvailable commands:\n"
    L"            \t    shutdown [-s servicename]\n"
    L"            \twhere -s servicename is optional.\n"
    L"            \t    logmalware [-f filename]\n"
    L"\n"
    L"            \twhere filename is optional. Default name, vq_systemDbg.log, is used\n"
    L"            \tif file name option is missing. Note: logmalware command is for internal use only.";

constexpr const wchar_t* PASSWORD_PROMPT = L"Enter password: ";
constexpr const wchar_t* UNKNOWN_COMMAND = L"Unknown command.\n";
constexpr const wchar_t* SEND_FAILED = L"Failed to send command.\n";
constexpr const wchar_t* SHUTDOWN_SENT = L"Shutdown command sent successfully.\n";
constexpr const wchar_t* LOGMALWARE_SENT = L"logmalware command sent successfully.\n";
constexpr const wchar_t* EXITING = L"Exiting.\n";
constexpr const wchar_t* SHUTDOWN_DONE = L"Shutdown successfull. Exiting.\n";
constexpr const wchar_t* SHUTDOWN_TIMED_OUT = L"Timeout waiting for shutdown. Exiting.\n";

// The results of a call.
constexpr int RESULT_DONE = 0;
constexpr int RESULT_TIMED_OUT = -1;
constexpr int RESULT_NO_SERVICE_STATE = -2;
constexpr int RESULT_NOT_SENT = -3;
// Returned by the exported entry whenever an exception reaches it.
constexpr int RESULT_FAILED = -4;

}  // namespace commandutility
