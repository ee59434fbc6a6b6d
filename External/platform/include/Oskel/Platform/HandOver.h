// The meeting point of a later start and the instance already running for the same user.
#pragma once

#include <cstdint>
#include <string>

namespace Oskel::Platform
{

// Where the running instance serves hand-overs, for the toolkit's IPC: on POSIX systems a UNIX
// socket <name> in a folder that only this user can enter ($XDG_RUNTIME_DIR/<program>, else
// <tmp>/<program>-<uid>), the folder created if missing; on Windows a service name of the
// user's own session. "" when no such place exists (nothing is then served or handed over).
std::string HandOverEndpoint(const std::string& program, const std::string& name);

// True when the peer of the connected local socket runs as this user (SO_PEERCRED on Linux,
// the peer's effective id elsewhere). Always true where the endpoint itself admits only this
// user's session (Windows).
bool IsPeerThisUser(std::intptr_t socket);

} // namespace Oskel::Platform
