// The freedesktop.org layout of the user's data.
#include "Oskel/Platform/Folders.h"

#include <cstdlib>

#include "Detail.h"

namespace Oskel::Platform
{

Path UserDataFolder(const std::string& unixName, const std::string& /*appName*/)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/')
        return Path(data) / unixName;
    const Path home = Detail::HomeFolder();
    if (home.empty())
        return {};
    return home / ".local" / "share" / unixName;
}

} // namespace Oskel::Platform
