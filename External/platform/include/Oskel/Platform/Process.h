// The running program itself: where it is, what it hands over to, where its output goes.
#pragma once

#include <cstdio>
#include <filesystem>

namespace Oskel::Platform
{

using Path = std::filesystem::path;

// The full path of the running program's file; empty when it cannot be found.
Path OwnProgramPath();

// Runs program with the argument list argv (null-terminated, argv[0] first) in place of this
// process: on POSIX systems the process becomes program; on Windows program runs with the same
// standard streams and this process ends with its exit status when it ends. Returns only when
// program could not be started, with the errno value (ENOENT when there is no such file).
int RunInstead(const Path& program, char** argv);

// True when stream (stdout, stderr) goes to a terminal or console rather than a file or pipe.
bool IsTerminal(std::FILE* stream);

} // namespace Oskel::Platform
