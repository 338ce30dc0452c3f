// The process's one logger, writing the boot log.
#include <atomic>
#include <cstdlib>

#include "os/System.h"
#include "utility/BootLog.h"
#include "utility/Logger.h"
#include "utility/Mutex.h"

namespace vq {

namespace {

std::atomic<bool> loggingEnabled{true};
std::atomic<Logger*> instance{nullptr};
std::uint32_t creatorProcess = 0;

Mutex& creationMutex() {
    static Mutex* mutex = new Mutex;  // also used while the process exits
    return *mutex;
}

}  // namespace

Logger* Logger::getInstance() {
    if (!loggingEnabled.load()) return nullptr;
    if (instance.load() == nullptr) createInstance();
    return instance.load();
}

void Logger::createInstance() {
    if (!loggingEnabled.load()) return;
    MutexLock lock(creationMutex());
    if (instance.load() != nullptr) return;
    // Never destroyed: code running during the process's exit may still ask for it.
    instance = new Logger(std::make_unique<BootLog>());
    creatorProcess = os::GetCurrentProcessId();
    // Registered after everything the logger uses was built, so it runs before any of that is
    // destroyed.
    std::atexit(&Logger::stopAtExit);
}

void Logger::stopAtExit() {
    loggingEnabled = false;
    // A child made by fork has the logger but not its thread.
    if (os::GetCurrentProcessId() != creatorProcess) return;
    if (Logger* logger = instance.load()) logger->stop();
}

}  // namespace vq
