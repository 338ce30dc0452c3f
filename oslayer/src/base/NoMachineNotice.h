#pragma once
// A program started outside a machine fails in every call that needs one, each with no more than a
// code, and most programs of the system carry on quietly or say only that something failed. The
// person who started it learns why from one line on its standard error, written once per process
// by the layer's first call that finds no machine.
#include <string>

namespace os::detail {

// OSLAYER_ROOT is not set.
void noticeMachineRootUnset();
// OSLAYER_ROOT names `root`, which holds no machine; `reason` says what is wrong with it.
void noticeNoMachineAt(const std::string& root, const std::string& reason);

}  // namespace os::detail
