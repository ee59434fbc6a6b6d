#include "Oskel/Platform/Process.h"

#include <cerrno>
#include <unistd.h>

namespace Oskel::Platform
{

int RunInstead(const Path& program, char** argv)
{
    ::execv(program.c_str(), argv);
    return errno;
}

bool IsTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

} // namespace Oskel::Platform
