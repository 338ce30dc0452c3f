/*
 * Carries out one parsed call. Usage and unknown commands are answered here and return RESULT_DONE
 * without touching the channel. The two sending actions share one path: a missing password is
 * filled in, the service is named, and one channel is prepared. The channel is then handed to the
 * sender that matches the action.
 */
#include "UtilityRun.h"

#include "CommandLine.h"
#include "UtilityOutput.h"
#include "UtilityTexts.h"
#include "os/Console.h"
#include "platform/ProductIdentity.h"

namespace commandutility {

namespace {

int sendShutdown(vq::ExternCmdChannel& channel, const CommandLine& line, const UtilityEnvironment& environment) {
    if (!channel.sendShutdown(line.password, false)) {
        writeMessage(environment.out, SEND_FAILED);
        return RESULT_NOT_SENT;
    }
    writeMessage(environment.out, SHUTDOWN_SENT);
    // A time-out of zero or below, such as the 0 that readSeconds gives for text that is no
    // number, ends the call here without reading the service state.
    if (line.timeoutSeconds <= 0) {
        writeMessage(environment.out, EXITING);
        return RESULT_DONE;
    }
    // The reader is made only when a wait follows, and it lives until waitForAgentStop returns.
    const std::unique_ptr<AgentStateReader> reader = environment.makeStateReader();
    return waitForAgentStop(*reader, line.timeoutSeconds, environment.out, environment.waitTimings);
}

int sendLogMalware(vq::ExternCmdChannel& channel, const CommandLine& line, const UtilityEnvironment& environment) {
    if (!channel.sendLogFeatureInfo(MALWARE_FEATURE, line.password.c_str(), line.logFileName.c_str(), false)) {
        writeMessage(environment.out, SEND_FAILED);
        return RESULT_NOT_SENT;
    }
    writeMessage(environment.out, LOGMALWARE_SENT);
    return RESULT_DONE;
}

}  // namespace

int runUtility(int argc, const wchar_t* const* argv, const UtilityEnvironment& environment) {
    writeBanner(environment.out);
    CommandLine line = parseCommandLine(argc, argv);
    switch (line.action) {
        case CommandLine::Action::USAGE:
            writeMessage(environment.out, USAGE_TEXT);
            return RESULT_DONE;
        case CommandLine::Action::UNKNOWN_COMMAND:
            writeMessage(environment.out, UNKNOWN_COMMAND);
            writeMessage(environment.out, USAGE_TEXT);
            return RESULT_DONE;
        case CommandLine::Action::SHUTDOWN:
        case CommandLine::Action::LOG_MALWARE:
            break;
    }
    // The prompt runs only for the two sending actions, so showing the usage never waits on input.
    if (!line.passwordGiven) line.password = environment.askPassword();
    // Names the agent service whose state the wait reads; the product identity, and with it the
    // channel's name prefix, is read only at the first call of the process.
    vq::setServiceName(line.serviceName.c_str());

    // Initialized and given the command programs' client id before either sender uses it.
    vq::ExternCmdChannel channel(environment.channelTimeouts);
    channel.initialize();
    channel.setClientId(vq::ExternCmdChannel::COMMAND_PROGRAM_CLIENT_ID);
    return line.action == CommandLine::Action::SHUTDOWN ? sendShutdown(channel, line, environment)
                                                        : sendLogMalware(channel, line, environment);
}

std::wstring promptForPassword() {
    os::_cputws(PASSWORD_PROMPT);
    std::wstring password;
    os::ReadStandardInputLine(password, os::TRUE);
    // Cut like an argument is, so an 85-character line keeps its first 80 characters.
    return password.substr(0, ARGUMENT_MAX_CHARS);
}

}  // namespace commandutility
