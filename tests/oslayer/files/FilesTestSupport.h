#pragma once
// What the file tests share: a process that holds a file open while a test tries what other
// handles may do.
#include <string>

#include "os/Types.h"
#include "support/ChildProcess.h"
#include "support/TestMachine.h"

namespace filestest {

// Another process of the machine that opens a file with the access and sharing given and keeps it
// open until letGo (or the object's end) kills it.
class FileHolder {
public:
    FileHolder(testsupport::TestMachine& machine, const std::wstring& path, os::DWORD access, os::DWORD share);
    ~FileHolder() { letGo(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // Whether the process got the file open.
    bool held() const { return held_; }
    void letGo() { process_.kill(); }

private:
    FileHolder(testsupport::TestMachine& machine, const std::wstring& path, os::DWORD access, os::DWORD share,
               const std::string& report);

    testsupport::ChildProcess& process_;
    bool held_;
};

}  // namespace filestest
