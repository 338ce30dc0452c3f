#pragma once
// The stand-in run by the machine's service control manager as the agent service. Without a
// terminal to script it, it takes its start script from the file "agent-requests.jsonl" in the
// machine folder (read at each start, one JSON request per line, as on standard input), then takes
// requests on its request pipe while it runs (RequestPipe.h), and appends its reports to
// "agent-reports.jsonl" there. It reports running once it serves the command device,
// accepts the stop control, and stops after a shutdown command with the right password.
#include <string>

namespace agent {

constexpr const char* SERVICE_REQUESTS_FILE = "agent-requests.jsonl";
constexpr const char* SERVICE_REPORTS_FILE = "agent-reports.jsonl";

// Runs the service dispatcher for the service `serviceName`; the process's exit code.
int runAgentService(const std::wstring& serviceName, const std::wstring& namePrefix);

}  // namespace agent
