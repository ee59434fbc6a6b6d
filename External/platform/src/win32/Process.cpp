#include "Oskel/Platform/Process.h"

#include <cerrno>
#include <cstdlib>
#include <io.h>
#include <string>
#include <vector>

#include "Win32.h"

// After windows.h, which it needs.
#include <shellapi.h>

namespace Oskel::Platform
{

namespace
{

// One argument as the C runtime's parser reads it back: quoted when it holds a space, a tab or
// a quote; backslashes doubled only before a quote.
std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// argv as wide strings, argv[0] first: from this process's own wide command line when it has
// as many arguments (so that no character is lost to the code page), else each argument
// decoded from codePage.
std::vector<std::wstring> WideArguments(int argc, char** argv, UINT codePage)
{
    std::vector<std::wstring> arguments;
    int wideCount = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &wideCount);
    if (wide != nullptr && wideCount == argc)
    {
        for (int i = 0; i < argc; ++i)
            arguments.emplace_back(wide[i]);
    }
    else
    {
        for (int i = 0; i < argc; ++i)
        {
            const std::string narrow = argv[i];
            const int count = ::MultiByteToWideChar(codePage, 0, narrow.data(),
                                                    static_cast<int>(narrow.size()), nullptr, 0);
            std::wstring argument(static_cast<std::size_t>(count), L'\0');
            ::MultiByteToWideChar(codePage, 0, narrow.data(), static_cast<int>(narrow.size()),
                                  argument.data(), count);
            arguments.push_back(argument);
        }
    }
    if (wide != nullptr)
        ::LocalFree(wide);
    return arguments;
}

int Count(char** argv)
{
    int argc = 0;
    while (argv[argc] != nullptr)
        ++argc;
    return argc;
}

} // namespace

Path OwnProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size())
        {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (const std::wstring& argument : WideArguments(argc, argv, CP_ACP))
        arguments.push_back(Win32::Utf8(argument));
    return arguments;
}

int RunInstead(const Path& program, char** argv)
{
    std::wstring commandLine = Quoted(program.wstring());
    const std::vector<std::wstring> arguments = WideArguments(Count(argv), argv, CP_UTF8);
    for (std::size_t i = 1; i < arguments.size(); ++i)
        commandLine += L" " + Quoted(arguments[i]);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child = {};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &child))
        return Win32::LastErrno();
    ::CloseHandle(child.hThread);
    // Ctrl+C reaches the child on the same console; it decides how the command ends.
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    std::fflush(nullptr);
    std::exit(static_cast<int>(code));
}

bool IsTerminal(std::FILE* stream)
{
    return ::_isatty(::_fileno(stream)) != 0;
}

unsigned SwitchConsoleToUtf8()
{
    // Without a console (output to a file or pipe only) there is nothing to switch.
    const unsigned former = ::GetConsoleOutputCP();
    if (former == 0 || former == CP_UTF8 || !::SetConsoleOutputCP(CP_UTF8))
        return 0;
    return former;
}

void RestoreConsoleCodePage(unsigned codePage)
{
    if (codePage == 0)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::SetConsoleOutputCP(codePage);
}

} // namespace Oskel::Platform
