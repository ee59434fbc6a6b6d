/*
 * Makes, checks and removes folders meant for the effective user alone, and gives the numbers that
 * tell processes and users apart. MakePrivateFolder leaves the verdict to IsPrivateFolder, so a
 * folder that was already there must pass the same test as a new one.
 */
#include "Oskel/Platform/Folders.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>

namespace Oskel::Platform
{

namespace
{
constexpr mode_t kPrivateMode = 0700;
} // namespace

bool IsPrivateFolder(const Path& folder)
{
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Rights for group or others are taken away, not refused: 0755 & 0077 leaves 0055, so the
    // folder is set to 0700.
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), kPrivateMode) != 0)
        return false;
    return true;
}

bool MakePrivateFolder(const Path& folder)
{
    if (::mkdir(folder.c_str(), kPrivateMode) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(folder);
}

Path MakeUniqueFolder(const Path& parent, const std::string& prefix)
{
    // mkdtemp writes the final name over the six X in place.
    std::string pattern = (parent / (prefix + "XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

bool RemoveNoFollow(const Path& path)
{
    // remove_all never follows a link, neither the path itself nor one inside a folder.
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        return false;
    struct stat st;
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

long ProcessId()
{
    return static_cast<long>(::getpid());
}

bool IsProcessRunning(long pid)
{
    // EPERM still means that the process exists; only ESRCH counts as gone.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::string UserTag()
{
    return std::to_string(static_cast<unsigned long>(::geteuid()));
}

} // namespace Oskel::Platform
