#include <memory>

#include "AgentStopWait.h"
#include "Kernel/AgentServiceStatus.h"

namespace commandutility {

namespace {

// The agent service status reader that the watcher uses too.
class ServiceStateReader : public AgentStateReader {
public:
    bool open(std::wstring& errorText) override { return status_.open(&errorText); }
    bool queryState(os::DWORD& state, std::wstring& errorText) override {
        return status_.queryState(state, &errorText);
    }

private:
    vq::AgentServiceStatus status_;
};

}  // namespace

std::unique_ptr<AgentStateReader> makeServiceStateReader() { return std::make_unique<ServiceStateReader>(); }

}  // namespace commandutility
