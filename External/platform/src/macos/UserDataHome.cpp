/*
 * Builds the data folder's path below the user's home without creating it.
 */
#include "Oskel/Platform/Folders.h"

#include "Detail.h"

namespace Oskel::Platform
{

Path UserDataFolder(const std::string& /*unixName*/, const std::string& appName)
{
    const Path home = Detail::HomeFolder();
    // Appending to an empty home would give a path relative to the current directory.
    if (home.empty())
        return {};
    return home / "Library" / "Application Support" / appName;
}

} // namespace Oskel::Platform
