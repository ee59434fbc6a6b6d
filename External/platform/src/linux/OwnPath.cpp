/*
 * Finds the running program's file through the link the kernel keeps in /proc.
 */
#include "Oskel/Platform/Process.h"

#include <system_error>

namespace Oskel::Platform
{

Path OwnProgramPath()
{
    std::error_code error;
    // With the error_code overload an unreadable link gives an empty path, not an exception.
    Path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? Path() : self;
}

} // namespace Oskel::Platform
