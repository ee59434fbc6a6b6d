/*
 * Asks the dynamic loader for the program's path and resolves it to a canonical one.
 */
#include "Oskel/Platform/Process.h"

#include <cstdint>
#include <mach-o/dyld.h>
#include <system_error>
#include <vector>

namespace Oskel::Platform
{

Path OwnProgramPath()
{
    std::uint32_t size = 0;
    // With no room offered, this call only stores the needed size.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0)
        return {};
    std::error_code error;
    // The loader's path may contain symbolic links; canonical resolves them and fails if the file
    // is gone.
    Path self = std::filesystem::canonical(buffer.data(), error);
    return error ? Path() : self;
}

} // namespace Oskel::Platform
