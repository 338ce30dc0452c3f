#pragma once
// A fresh machine folder for one test: made in the host's temporary folder with an empty drive C:,
// named by OSLAYER_ROOT while the object lives, and removed with everything in it afterwards. The
// previous OSLAYER_ROOT and working directory come back when it goes, and the desktops of the
// machine's sessions (which the test's windows started) are stopped by their pids.
#include <string>

namespace testsupport {

class TemporaryMachine {
public:
    TemporaryMachine();
    ~TemporaryMachine();
    TemporaryMachine(const TemporaryMachine&) = delete;
    TemporaryMachine& operator=(const TemporaryMachine&) = delete;

    // The machine folder (host path).
    const std::string& root() const { return root_; }
    // root() + "/" + relative.
    std::string hostPath(const std::string& relative) const;
    // Makes a folder (and its parents) or a file below the machine folder; host names, UTF-8.
    void createFolder(const std::string& relative) const;
    void createFile(const std::string& relative, const std::string& contents = std::string()) const;
    // Lets processes of other accounts enter the machine folder, for tests with a peer that runs as
    // another user.
    void letOtherAccountsEnter() const;
    // Ends the desktops serving the machine's sessions (SIGTERM, then SIGKILL when one does not
    // end in time) and waits for their ends.
    void stopDesktops() const;

private:
    std::string root_;
    std::string previousRoot_;
    bool hadPreviousRoot_ = false;
    std::string previousDirectory_;
};

}  // namespace testsupport
