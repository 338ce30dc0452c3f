#pragma once
// The command utility's entry, as libUtility.so exports it and QuietHelper calls it:
//   shutdown [-s service] [password [timeout]]  |  logmalware [-f file] [password]
// Results: 0 done (or usage shown), -1 the agent service did not stop within the time-out, -2 its
// state could not be read, -3 the command could not be sent, -4 an unexpected failure.
int utility(int argc, wchar_t** argv);
