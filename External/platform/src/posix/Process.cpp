/*
 * Passes arguments on unchanged and replaces the running program; the two console functions do
 * nothing here, so 0 stands for "nothing switched".
 */
#include "Oskel/Platform/Process.h"

#include <cerrno>
#include <unistd.h>

namespace Oskel::Platform
{

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

int RunInstead(const Path& program, char** argv)
{
    ::execv(program.c_str(), argv);
    // Reached only when execv failed, since it does not return on success.
    return errno;
}

bool IsTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

unsigned SwitchConsoleToUtf8()
{
    return 0;
}

void RestoreConsoleCodePage(unsigned /*codePage*/) {}

} // namespace Oskel::Platform
