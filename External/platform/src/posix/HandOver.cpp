/*
 * Gives the path of an endpoint in a folder private to the user, or "" when that folder cannot be
 * had.
 */
#include "Oskel/Platform/HandOver.h"

#include <cstdlib>

#include "Oskel/Platform/Folders.h"

namespace Oskel::Platform
{

std::string HandOverEndpoint(const std::string& program, const std::string& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or relative runtime folder is passed over for /tmp, where the user's number keeps
    // users apart.
    const Path folder = runtime != nullptr && *runtime == '/'
                            ? Path(runtime) / program
                            : Path("/tmp") / (program + "-" + UserTag());
    if (!MakePrivateFolder(folder))
        return {};
    return (folder / name).native();
}

} // namespace Oskel::Platform
