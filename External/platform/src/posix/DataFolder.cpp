/*
 * Takes the home folder from HOME, else from the effective user's password database entry.
 */
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "Detail.h"

namespace Oskel::Platform::Detail
{

std::filesystem::path HomeFolder()
{
    const char* home = std::getenv("HOME");
    // An empty or relative HOME is passed over, as it would depend on the current directory.
    if (home != nullptr && *home == '/')
        return home;
    const passwd* entry = ::getpwuid(::geteuid());
    if (entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir == '/')
        return entry->pw_dir;
    return {};
}

} // namespace Oskel::Platform::Detail
