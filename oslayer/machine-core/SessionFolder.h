#pragma once
// A session's folder of the machine, <machine>/sessions/<n>/: its desktop's socket, lock and log,
// the registered-message table and the processes' window sockets. The folder belongs to the
// session's account, the account of the process that first opened the session; only that account
// and the system account may enter it.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace os::detail {

// The session folder, made when missing (sessions/ itself open to every account, sticky as /tmp,
// so that each account makes its own sessions). Throws std::runtime_error when it cannot be made.
std::string openSessionFolder(const std::string& machineFolder, std::uint32_t session);

// The session's account: the owner of its folder. Throws std::runtime_error when it cannot be read.
uid_t sessionAccount(const std::string& sessionFolder);

// Gives a file or folder made in the session folder by the system account to the session's
// account, so that the session's desktop (which runs as that account) may use it.
void giveToSessionAccount(const std::string& sessionFolder, int fd);

}  // namespace os::detail
