/*
 * Compares the user id the kernel recorded for a socket's peer with this process's effective one.
 */
#include "Oskel/Platform/HandOver.h"

#include <sys/socket.h>
#include <unistd.h>

namespace Oskel::Platform
{

bool IsPeerThisUser(std::intptr_t socket)
{
    struct ucred peer = {};
    socklen_t length = sizeof(peer);
    // A failed query gives false before the zeroed uid, which would equal root's, is compared.
    return ::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::geteuid();
}

} // namespace Oskel::Platform
