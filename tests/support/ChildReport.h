#pragma once
// What a child process found, for its parent to check: the child writes "name=value" lines (UTF-8)
// into a file the parent names, and the parent reads them back. Values hold no line breaks.
#include <map>
#include <string>

namespace testsupport {

using ChildReport = std::map<std::string, std::string>;

// Makes an empty report file that a child of any account may write (the machine folder is not
// open to them for writing); false when it cannot be made.
bool prepareChildReport(const std::string& path);
// Writes the report whole; false when the file cannot be written.
bool writeChildReport(const std::string& path, const ChildReport& report);
// The report at `path`; empty when there is none.
ChildReport readChildReport(const std::string& path);

}  // namespace testsupport
