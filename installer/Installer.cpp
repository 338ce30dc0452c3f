/*
 * Turns the installer's argument list into a verb, a target number, a start flag and a name
 * prefix, and refuses any bad combination with the usage text and a Win32 code. From the target's
 * row and the prefix it builds the service, display and dependency names, adjusts them under
 * WOW64, and hands the step to one helper per verb, which returns the code the service-control
 * functions gave.
 */
#include "Installer.h"

#include <string>

#include "InstallTargets.h"
#include "ServiceControl.h"
#include "Usage.h"
#include "os/ConsoleOutput.h"
#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"

namespace {

// Unknown stands for a missing or unrecognised verb; Control is still recognised, but only so that
// a notice can be printed before the control form refuses it.
enum class Verb { Install, Upgrade, Uninstall, Start, Stop, Control, Unknown };

// The command line's two forms, by argument count.
constexpr int INSTALL_ARGUMENTS = 6;
// Counts include argv[0]: the install form uses argv[1] to argv[5], with the agent's parameters in
// argv[6].
constexpr int INSTALL_ARGUMENTS_WITH_PARAMETERS = 7;
constexpr int CONTROL_ARGUMENTS = 4;
// The control form uses argv[1] to argv[3], with the test framework's unit-test argument in
// argv[4].
constexpr int CONTROL_ARGUMENTS_WITH_TEST = 5;
// Result of "start 3" without its unit-test argument.
constexpr int MISSING_UNIT_TEST = 1;

// Verbs compare as the C runtime's "C" locale compares: ASCII letters without regard to case.
bool sameVerb(const wchar_t* text, const wchar_t* verb) {
    if (text == nullptr) return false;
    // Only the argument is lowered, so each verb in the table must be written in lower case;
    // "StOp" matches "stop".
    for (; *text != L'\0' && *verb != L'\0'; ++text, ++verb)
        if (os::lowerAscii(*text) != *verb) return false;
    // Both must end together: "star" meets the verb's 't' with its terminator, and "starts" meets
    // the verb's terminator with an 's', so neither matches.
    return *text == *verb;
}

Verb verbOf(const wchar_t* text) {
    const std::pair<const wchar_t*, Verb> verbs[] = {
        {L"install", Verb::Install}, {L"upgrade", Verb::Upgrade}, {L"uninstall", Verb::Uninstall},
        {L"start", Verb::Start},     {L"stop", Verb::Stop},       {L"control", Verb::Control},
    };
    for (const auto& [name, verb] : verbs)
        if (sameVerb(text, name)) return verb;
    return Verb::Unknown;
}

// A number given as the first character of an argument.
int digitOf(const wchar_t* argument) { return (argument != nullptr ? argument[0] : L'\0') - L'0'; }

// Each refusal in installer goes through here, so the usage text is printed before the code is
// returned unchanged.
int refuse(os::DWORD code) {
    printUsage();
    return static_cast<int>(code);
}

struct Names {
    std::wstring service;
    std::wstring display;
    std::wstring dependencies;  // the list form: the name and a second terminator; empty for none
};

// A boot-start row gets the drivers folder plus the file name of `path` as its image path; other
// rows get `path` as given. Parameters reach w2kServiceLoad only for the agent.
int installTarget(bool upgrade, const wchar_t* path, int target, bool start, const wchar_t* prefix,
                     const wchar_t* parameters, const Names& names) {
    const wchar_t* action = upgrade ? L"Upgrading" : L"Installing";
    os::wprintf(L"\r\n %s Service: \"%ws\" (%ws) Image: %ws %ws\r\n", action, names.service.c_str(),
                names.display.c_str(), path, start ? L"Start Requested" : L"No Start requested");
    const InstallTarget& row = INSTALL_TARGETS[target];
    std::wstring imagePath = path != nullptr ? path : L"";
    os::DWORD result = os::ERROR_SUCCESS;
    // The assignment inside the condition keeps makeDriverImagePath's code, so an unusable path
    // skips creation and returns that code; otherwise only the code w2kServiceLoad stores in
    // result counts, and its boolean is ignored.
    if (row.startType == os::SERVICE_BOOT_START && (result = makeDriverImagePath(path, imagePath)) != os::ERROR_SUCCESS)
        os::wprintf(L"\r\nInvalid path\r\n");
    else
        w2kServiceLoad(names.service.c_str(), names.display.c_str(), path != nullptr ? imagePath.c_str() : nullptr,
                       start, isDriverTarget(target), row.startType, target == TARGET_AGENT ? parameters : nullptr,
                       prefix, names.dependencies.empty() ? nullptr : names.dependencies.c_str(), row.description,
                       upgrade, &result);
    os::wprintf(L"%s Service %ws (%ws) returning %d\r\n", action, names.service.c_str(), names.display.c_str(), result);
    return static_cast<int>(result);
}

int uninstallTarget(const Names& names) {
    os::wprintf(L"Unloading the Service %ws (%ws)\r\n", names.service.c_str(), names.display.c_str());
    os::DWORD result = w2kServiceUnload(names.service.c_str(), nullptr);
    if (result == os::ERROR_SUCCESS)
        os::wprintf(L"\r\n%ws has been un-installed. No reboot necessary.\r\n", names.service.c_str());
    else
        os::wprintf(L"Unloading %ws failed !!! Code 0x%x [%d]\r\n", names.service.c_str(), result, result);
    return static_cast<int>(result);
}

// The test framework must be given argv[4], which becomes its one start argument; every other
// target is started with its own service name, and a running one counts as started.
int startTarget(int target, int argc, wchar_t** argv, const Names& names) {
    os::wprintf(L"Starting Service Service %ws (%ws)\r\n", names.service.c_str(), names.display.c_str());
    const wchar_t* service = names.service.c_str();
    if (target == TARGET_TEST_FRAMEWORK) {
        if (argc != CONTROL_ARGUMENTS_WITH_TEST) {
            os::wprintf(L"DO : installer start 3 <NamePrefix> <unit test> !! \r\n");
            return MISSING_UNIT_TEST;
        }
        os::DWORD result = w2kServiceStartWithArgument(nullptr, service, argv[4]);
        if (result == os::ERROR_SUCCESS)
            os::wprintf(L"Starting %ws OK\r\n", service);
        else
            os::wprintf(L"Starting %ws failed !!! Code 0x%x [%d]\r\n", service, result, result);
        return static_cast<int>(result);
    }
    os::DWORD result = w2kServiceStart(nullptr, service);
    if (result == os::ERROR_SUCCESS)
        os::wprintf(L"Starting %ws OK\r\n", service);
    else
        os::wprintf(L"Starting %ws *** Failed *** . Code 0x%x [%d]\r\n", service, result, result);
    return static_cast<int>(result);
}

int stopTarget(const Names& names) {
    const wchar_t* service = names.service.c_str();
    os::wprintf(L"Stopping Service %ws (%ws)\r\n", service, names.display.c_str());
    os::DWORD result = w2kServiceStop(nullptr, service);
    if (result == os::ERROR_SUCCESS)
        os::wprintf(L"Stopped %ws OK\r\n", service);
    else
        os::wprintf(L"Stopping %ws *** Failed ***. Code 0x%x [%d]\r\n", service, result, result);
    return static_cast<int>(result);
}

}  // namespace

// A null argv is handled as an empty list, which neither form accepts.
int installer(int argc, wchar_t** argv) {
    if (argv == nullptr) argc = 0;
    const Verb verb = argc > 1 ? verbOf(argv[1]) : Verb::Unknown;
    const bool installing = verb == Verb::Install || verb == Verb::Upgrade;
    // The control form takes any verb with four or five arguments; a wrong verb there, such as
    // "install" with four, is refused further down.
    const bool installForm = installing && (argc == INSTALL_ARGUMENTS || argc == INSTALL_ARGUMENTS_WITH_PARAMETERS);
    const bool controlForm = argc == CONTROL_ARGUMENTS || argc == CONTROL_ARGUMENTS_WITH_TEST;
    if (!installForm && !controlForm) {
        os::wprintf(L"ERROR: Invalid parameters. Param count %d is not correct\r\n\r\n", argc);
        return refuse(os::ERROR_INVALID_PARAMETER);
    }
    if (controlForm && verb == Verb::Control)
        os::wprintf(L"ERROR: operation \"control\" is not supported any more.\r\n\r\n");
    // The prefix sits in argv[5] or argv[3] by form; a null entry there is refused.
    const wchar_t* prefix = installForm ? argv[5] : argv[3];
    if (prefix == nullptr) {
        os::wprintf(L"ERROR: Invalid parameters. You must supply name prefix.\r\n\r\n");
        return refuse(os::ERROR_INVALID_PARAMETER);
    }
    // Only the first character is read: "12" gives 1, and a null or empty argument gives '\0' -
    // '0', which the range check refuses.
    const int target = digitOf(installForm ? argv[3] : argv[2]);
    const bool controlVerb = verb == Verb::Uninstall || verb == Verb::Start || verb == Verb::Stop;
    if ((controlForm && !controlVerb) || (installForm && target == TARGET_AGENT && argc == INSTALL_ARGUMENTS))
        return refuse(os::ERROR_INVALID_PARAMETER);
    // The control form has no start flag, so its 0 passes the check below.
    const int start = installForm ? digitOf(argv[4]) : 0;
    if (target < 0 || target >= static_cast<int>(INSTALL_TARGET_COUNT) || (start != 0 && start != 1)) {
        os::wprintf(L"ERROR: Invalid parameters. Either Index %d or Start %d is not correct\r\n\r\n", target, start);
        return refuse(os::ERROR_INVALID_PARAMETER);
    }
    const std::size_t prefixLength = os::utf16Length(prefix);
    if (prefixLength > MAX_PREFIX_LENGTH) {
        os::wprintf(L"ERROR: Invalid parameters. Prefix length [%d] exceeded max allowed [%d].\r\n\r\n",
                    static_cast<int>(prefixLength), static_cast<int>(MAX_PREFIX_LENGTH));
        return refuse(os::ERROR_INVALID_PARAMETER);
    }

    const InstallTarget& row = INSTALL_TARGETS[target];
    Names names{prefix + std::wstring(row.serviceSuffix), prefix + std::wstring(row.displaySuffix), std::wstring()};
    // The extra terminator, with the string's own, ends the list of names that w2kServiceAdd
    // expects.
    if (row.dependencySuffix != nullptr) names.dependencies = prefix + std::wstring(row.dependencySuffix) + L'\0';
    // Under WOW64 the shim target is refused with ERROR_NOT_SUPPORTED.
    if (isWow64()) {
        if (target == TARGET_SHIM) {
            os::wprintf(L"ERROR: Shim cannot be installed on a 64 bit OS.\r\n\r\n");
            return refuse(os::ERROR_NOT_SUPPORTED);
        }
        // The filter runs without the shim there.
        if (target == TARGET_FILTER) names.dependencies.clear();
    }

    // Control and Unknown are both refused above, so the default case is reached only by Stop.
    switch (verb) {
        case Verb::Install:
        case Verb::Upgrade:
            // argv[2] is the image path; argv[6] is passed on only in the seven-argument form.
            return installTarget(verb == Verb::Upgrade, argv[2], target, start == 1, prefix,
                                    argc == INSTALL_ARGUMENTS_WITH_PARAMETERS ? argv[6] : nullptr, names);
        case Verb::Uninstall:
            return uninstallTarget(names);
        case Verb::Start:
            return startTarget(target, argc, argv, names);
        default:
            return stopTarget(names);
    }
}
