#pragma once
// The utility's standard output: wide texts written as UTF-8, each message followed by one more
// line end, so that a message ending in "\n" leaves an empty line behind it.
#include <ostream>
#include <string>

namespace commandutility {

void writeMessage(std::ostream& out, const std::wstring& message);
void writeBanner(std::ostream& out);

}  // namespace commandutility
