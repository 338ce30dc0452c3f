// The library the framework loads dialog templates from.
#include <atomic>

#include "os/Dialog.h"

namespace os {

namespace {
std::atomic<HMODULE> resourceLibrary{nullptr};
}

HMODULE AfxGetResourceHandle() { return resourceLibrary.load(); }

void AfxSetResourceHandle(HMODULE library) { resourceLibrary.store(library); }

}  // namespace os
