// A program run outside a machine is told why its calls fail: one line on its standard error, the
// first time a call finds no machine, however many calls fail after it.
#include <gtest/gtest.h>

#include <string>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/Registry.h"
#include "os/Services.h"
#include "os/SystemInfo.h"
#include "support/ChildProcess.h"
#include "support/ProgramRun.h"
#include "support/TemporaryMachine.h"

namespace {

// Calls of several facilities that need the machine; the number of them that succeeded.
KWZ_CHILD_MAIN(CallsNeedingAMachine) {
    int succeeded = 0;
    os::HKEY key = nullptr;
    if (os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, os::KEY_READ, &key) == os::ERROR_SUCCESS) ++succeeded;
    wchar_t folder[260];
    if (os::GetSystemDirectoryW(folder, 260) != 0) ++succeeded;
    os::HANDLE file = os::CreateFileW(L"C:\\probe.txt", os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS, 0, nullptr);
    if (file != os::INVALID_HANDLE_VALUE) ++succeeded;
    if (os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_CONNECT) != nullptr) ++succeeded;
    return succeeded;
}

struct Outside {
    std::string folder;       // in a fresh temporary folder, made unless it is "absent"
    std::string machineConf;  // written into the folder when not empty
    std::string reason;       // what the line says is wrong; ROOT stands for the folder's path
};

TEST(NoMachineNotice, OneLineSaysWhyTheCallsFail) {
    const Outside cases[] = {
        {"empty", "", "it holds no machine.conf"},
        {"absent", "", "there is no such folder"},
        {"damaged", "WindowsVersion=5.1\n", "ROOT/machine.conf: missing Architecture"},
    };
    for (const Outside& outside : cases) {
        testsupport::TemporaryMachine scratch;
        const std::string root = scratch.hostPath(outside.folder);
        if (outside.folder != "absent") scratch.createFolder(outside.folder);
        if (!outside.machineConf.empty()) scratch.createFile(outside.folder + "/machine.conf", outside.machineConf);
        std::string reason = outside.reason;
        if (reason.compare(0, 4, "ROOT") == 0) reason.replace(0, 4, root);

        const testsupport::ProgramRun run =
            testsupport::runProgram(testsupport::outsideMachine(testsupport::childCommand("CallsNeedingAMachine"), root));
        EXPECT_EQ(run.status, 0) << "every call fails";
        EXPECT_EQ(run.errors, "test_oslayer: OSLAYER_ROOT names " + root + ", which is no machine: " + reason +
                                  "; the calls that need one fail (oslayer-machine create DIR makes a machine)\n");
    }
}

TEST(NoMachineNotice, SaysSoWhenOslayerRootIsNotSet) {
    const testsupport::ProgramRun run =
        testsupport::runProgram(testsupport::outsideMachine(testsupport::childCommand("CallsNeedingAMachine")));
    EXPECT_EQ(run.status, 0) << "every call fails";
    EXPECT_EQ(run.errors, testsupport::unsetRootNotice("test_oslayer"));
}

}  // namespace
