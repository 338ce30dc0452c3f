#pragma once
// One step of the framework's message loops (the application's and a modal dialog's): a message is
// offered to the pre-translation chain, and dispatched unless a link of it swallowed the message.
#include "os/Windows.h"

namespace os::framework {

// The message's window, then that window's parents, then -- on the application's thread -- the
// application: TRUE when one of them swallowed the message.
bool preTranslate(MSG& message);

void pumpMessage(MSG& message);

}  // namespace os::framework
