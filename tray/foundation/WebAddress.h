#pragma once
// Which addresses the tray program hands to the user's web browser: absolute http and https
// addresses only. A page's link never gets to start a program or open a file, and the address can
// stand quoted on a command line as one argument.
#include <string>

namespace tray {

// True for "http://" or "https://" (scheme in any case) followed by a host, with no white space,
// control character or double quote anywhere.
bool isWebAddress(const std::wstring& address);

}  // namespace tray
