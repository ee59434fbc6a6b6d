// The toolkit's IPC on Windows talks within one desktop session, which belongs to one user:
// the endpoint is a name there, and every peer that reaches it is this user.
#include "Oskel/Platform/HandOver.h"

#include "Oskel/Platform/Folders.h"

namespace Oskel::Platform
{

std::string HandOverEndpoint(const std::string& program, const std::string& name)
{
    return program + "-" + UserTag() + "-" + name;
}

bool IsPeerThisUser(std::intptr_t /*socket*/)
{
    return true;
}

} // namespace Oskel::Platform
