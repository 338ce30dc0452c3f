#pragma once
// What tests of services share: the test service program (tests/peers/TestService/TestService.cpp)
// put into a machine under a name of its own, its log, and waits for a service's state.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/Errors.h"
#include "os/Services.h"
#include "support/TestMachine.h"

namespace testsupport {

// Puts `program` into the machine as C:\Services\<name>.exe (a link to the built program) and
// returns that Windows path.
std::wstring installServiceProgram(const TestMachine& machine, const std::string& name, const std::string& program);
// The same for the test service program.
std::wstring installTestService(const TestMachine& machine, const std::string& name);
// An image path: the program in quotes, then `arguments` as written.
std::wstring quotedImagePath(const std::wstring& program, const std::wstring& arguments = std::wstring());

// The lines the test service installed as `name` has logged so far.
std::vector<std::string> testServiceLog(const TestMachine& machine, const std::string& name);
// Waits until it has logged `line`; a wait that runs out says what was logged.
::testing::AssertionResult waitForTestServiceLog(const TestMachine& machine, const std::string& name,
                                                 const std::string& line);

// The service's status; a failed query fails the test and gives zeros.
os::SERVICE_STATUS_PROCESS serviceStatus(os::SC_HANDLE service);
// Waits until the service is in `state`; a wait that runs out says the state it saw last.
::testing::AssertionResult waitForServiceState(os::SC_HANDLE service, os::DWORD state);
// The state of the service called `name`, or the error of opening it (ERROR_SERVICE_DOES_NOT_EXIST
// once it is gone).
os::DWORD serviceStateByName(const std::wstring& name);
// Waits until serviceStateByName gives `state`; a wait that runs out says what it gave last.
::testing::AssertionResult waitForServiceStateByName(const std::wstring& name, os::DWORD state);

// The last error after a call that failed, 0 after one that succeeded.
inline os::DWORD resultOf(os::BOOL succeeded) { return succeeded ? 0 : os::GetLastError(); }

}  // namespace testsupport
