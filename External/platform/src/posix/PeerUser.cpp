// The peer's user where SO_PEERCRED is unknown (macOS, the BSDs).
#include "Oskel/Platform/HandOver.h"

#include <sys/types.h>
#include <unistd.h>

namespace Oskel::Platform
{

bool IsPeerThisUser(std::intptr_t socket)
{
    uid_t user = 0;
    gid_t group = 0;
    return ::getpeereid(static_cast<int>(socket), &user, &group) == 0 && user == ::geteuid();
}

} // namespace Oskel::Platform
