// KWZTPNAgent, the agent stand-in. Serves the agent's command device in the machine named by
// OSLAYER_ROOT and is scripted through JSON lines: requests on standard input, reports on standard
// output (see AgentControl.md). It ends after a shutdown command with the right password, a "stop"
// request, or the end of its standard input. With --service, or with a service's name as its
// argument (as the product's setup installs the agent: its image path names the service), it runs
// as that service of the machine instead (AgentService.h). With --request it hands request lines to
// the running service's request pipe and ends (RequestPipe.h).
//
//   KWZTPNAgent [--service] [SERVICENAME] [--name-prefix PREFIX]
//   KWZTPNAgent --request LINES [--name-prefix PREFIX]
#include <atomic>
#include <iostream>
#include <optional>
#include <string>

#include "Kernel/AgentChannelNames.h"
#include "agent/AgentService.h"
#include "agent/AgentStandIn.h"
#include "agent/DeviceLoop.h"
#include "agent/RequestPipe.h"
#include "os/Devices.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/Sync.h"
#include "os/System.h"
#include "os/Text.h"
#include "os/Threads.h"
#include "platform/ProductIdentity.h"

namespace {

using nlohmann::json;

os::PlainMutex outputLock;

void emit(const json& report) {
    os::PlainLock guard(outputLock);
    std::cout << report.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    // The identity the product's setup stored for the machine's agent service names the device.
    vq::setServiceName(nullptr);
    std::wstring namePrefix = vq::getNamePrefix();
    bool asService = false;
    std::optional<std::wstring> serviceName;
    std::optional<std::string> requests;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--name-prefix" && i + 1 < argc) {
            namePrefix = os::utf8ToWide(argv[++i]);
        } else if (argument == "--request" && i + 1 < argc) {
            requests = argv[++i];
        } else if (argument == "--service") {
            asService = true;
        } else if (!serviceName && !argument.empty() && argument[0] != '-') {
            asService = true;
            serviceName = os::utf8ToWide(argument);
        } else {
            std::cerr << "usage: KWZTPNAgent [--service] [SERVICENAME] [--name-prefix PREFIX]\n"
                         "       KWZTPNAgent --request LINES [--name-prefix PREFIX]"
                      << std::endl;
            return 2;
        }
    }
    if (requests) {
        if (asService) {
            std::cerr << "KWZTPNAgent: --request goes to a running service; it runs no service itself" << std::endl;
            return 2;
        }
        const os::DWORD failed = agent::sendRequest(namePrefix, *requests + "\n");
        if (failed != 0)
            std::cerr << "KWZTPNAgent: the agent service took no request (error " << failed << ")" << std::endl;
        return failed == 0 ? 0 : 1;
    }
    if (asService) return agent::runAgentService(serviceName.value_or(vq::getAgentServiceName()), namePrefix);

    const std::wstring devicePath = vq::commandDevicePath(namePrefix);
    os::UniqueKernelHandle device(os::CreateDeviceServerW(devicePath.c_str()));
    if (!device) {
        std::cerr << "cannot serve " << os::wideToUtf8(devicePath) << ": error " << os::GetLastError() << std::endl;
        return 1;
    }
    // The agent holds the senders' turn event while it runs, so that it outlives any one sender.
    os::UniqueKernelHandle turn(os::CreateEventW(nullptr, os::FALSE, os::TRUE, vq::turnEventName(namePrefix).c_str()));

    agent::AgentStandIn agentStandIn(agent::AgentSettings::ofMachine(), emit);
    std::atomic<bool> ending{false};
    std::thread deviceLoop = os::startThread(
        "agent-device", [&, device = device.get()] { agent::serveDevice(device, agentStandIn, ending); });
    emit({{"event", "ready"}, {"device", os::wideToUtf8(devicePath)}, {"pid", os::GetCurrentProcessId()}});

    // Standard input is read on a thread of its own: a shutdown command ends the agent while the
    // script is still open.
    std::thread controlLoop = os::startThread("agent-control", [&] {
        std::string line;
        while (!ending && std::getline(std::cin, line))
            if (!agentStandIn.controlLine(line)) ending = true;
        ending = true;
    });
    deviceLoop.join();
    controlLoop.detach();  // may still wait for a line; the process ends now
    std::cout.flush();
    std::_Exit(0);
}
