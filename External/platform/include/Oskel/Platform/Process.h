// The running program itself: where it is, what it hands over to, where its output goes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace Oskel::Platform
{

using Path = std::filesystem::path;

// The full path of the running program's file; empty when it cannot be found.
Path OwnProgramPath();

// The command line in UTF-8, argv[0] first: on Windows read again from the process's wide
// command line (main's argv holds it in the ANSI code page, which loses every character outside
// it) when it has as many arguments as argv, else argv decoded from that code page; elsewhere
// argv's own bytes.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Utf8Arguments in the form main's argv has: Argv() is null-terminated and lives as long as this
// object.
class CUtf8Argv
{
public:
    CUtf8Argv(int argc, char** argv) : m_args(Utf8Arguments(argc, argv))
    {
        for (std::string& arg : m_args)
            m_pointers.push_back(arg.data());
        m_pointers.push_back(nullptr);
    }
    CUtf8Argv(const CUtf8Argv&) = delete;
    CUtf8Argv& operator=(const CUtf8Argv&) = delete;

    int Argc() const { return static_cast<int>(m_args.size()); }
    char** Argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_pointers;
};

// Runs program with the argument list argv (null-terminated, argv[0] first, UTF-8) in place of this
// process: on POSIX systems the process becomes program; on Windows program runs with the same
// standard streams and this process ends with its exit status when it ends. Returns only when
// program could not be started, with the errno value (ENOENT when there is no such file).
int RunInstead(const Path& program, char** argv);

// True when stream (stdout, stderr) goes to a terminal or console rather than a file or pipe.
bool IsTerminal(std::FILE* stream);

// Has the console this program writes to read its text as UTF-8, as the program writes it: on
// Windows, whose consoles read the system's code page otherwise; elsewhere terminals read UTF-8
// already. Returns the code page to give back to RestoreConsoleCodePage, 0 when nothing was
// switched (no console, or one on UTF-8 already).
unsigned SwitchConsoleToUtf8();
void RestoreConsoleCodePage(unsigned codePage);

// The console on UTF-8 while one exists, and on its own code page again after.
class CUtf8Console
{
public:
    CUtf8Console() : m_nFormerCodePage(SwitchConsoleToUtf8()) {}
    ~CUtf8Console() { RestoreConsoleCodePage(m_nFormerCodePage); }
    CUtf8Console(const CUtf8Console&) = delete;
    CUtf8Console& operator=(const CUtf8Console&) = delete;

private:
    unsigned m_nFormerCodePage;
};

} // namespace Oskel::Platform
