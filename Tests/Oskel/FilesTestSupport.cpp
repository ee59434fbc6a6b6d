/*
 * Gives the file tests sorted directory listings, chosen file times and shell exit codes, with no
 * state kept between calls.
 */
#include "FilesTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <sys/time.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace FilesTest
{

std::vector<std::string> ListTree(const std::string& root)
{
    std::vector<std::string> paths;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        paths.push_back(fs::relative(it->path(), root).string());
    // Directory iteration has no fixed order, so sorting is what lets a test compare the list with
    // an expected one.
    std::sort(paths.begin(), paths.end());
    return paths;
}

void SetMTime(const std::string& path, long long seconds, int milliseconds)
{
    struct timeval times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    // 250 ms becomes 250000 microseconds; tv_usec must stay below one million, so milliseconds has
    // to lie in 0 to 999.
    times[0].tv_usec = static_cast<suseconds_t>(milliseconds) * 1000;
    times[1] = times[0];
    if (utimes(path.c_str(), times) != 0)
        throw std::runtime_error("utimes failed on " + path);
}

int RunCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    // WEXITSTATUS means something only after a normal exit; a shell ended by a signal gives -1.
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace FilesTest
