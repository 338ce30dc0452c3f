/*
 * Reads the machine folder from the environment and refuses to go on without it.
 */
#include "Machine.h"

#include <cstdlib>
#include <stdexcept>

namespace os::detail {

std::string machineRoot() {
    const char* value = std::getenv(MACHINE_ROOT_VARIABLE);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error("OSLAYER_ROOT is not set: run inside a machine folder");
    std::string path(value);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace os::detail
