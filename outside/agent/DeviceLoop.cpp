#include "agent/DeviceLoop.h"

#include "agent/DeliveryReader.h"
#include "os/Devices.h"
#include "os/System.h"

namespace agent {

namespace {

// How often the loop looks whether the agent is to end, and for notifications that timed out.
constexpr os::DWORD ACCEPT_SLICE_MS = 100;

}  // namespace

std::uint32_t secondsNow() {
    os::TimeB now{};
    os::ftime64(now);
    return static_cast<std::uint32_t>(now.time);
}

void serveDevice(os::HANDLE device, AgentStandIn& agentStandIn, std::atomic<bool>& ending) {
    while (!ending) {
        agentStandIn.endTimedOutNotifications();
        os::UniqueKernelHandle writer(os::AcceptDeviceWriter(device, ACCEPT_SLICE_MS));
        if (!writer) continue;
        // The clock is read once the delivery is in: the writer makes its challenge after connecting.
        const Delivery delivery = readDelivery(writer.get());
        if (!agentStandIn.takeDelivery(delivery, secondsNow())) ending = true;
    }
}

}  // namespace agent
